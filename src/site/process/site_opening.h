// Opening a site process: the guests' listening socket, the site's folder and canary, its
// box, and the setup that makes it serve.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "site/process/mac_calls.h"
#include "site/process/site_proc.h"

namespace fz {

// Listens on TCP 0.0.0.0 at `port` (0: any free port). The descriptor, or -1 with `error` set.
int listenForGuests(int port, std::string& error);
// The port a listening socket is bound to; 0 when it can't be read.
int listeningPort(int fd);

struct SiteOpening {
  std::string program;  // what runs with "--site"
  int listener = -1;    // from listenForGuests; the caller keeps it
  std::string tmp;      // the host's private folder: the site's folder and the canary go in it
  std::string key;
  int apiPort = 0, rtspPort = 0, hlsPort = 0, webrtcPort = 0;
  int maxViewers = 0;
  bool stun = false;                  // a STUN server is in use
  std::string stunUrl;                // the one guests get while it is
  std::vector<std::string> readable;  // folders the site may read besides the system's
  std::vector<std::string> programs;  // programs the site may run (each in a box of its own)
  std::string pandoc;                 // the site's pandoc, or empty
  std::string pythonHome;             // the site's Python home, or empty
  bool boxed = true;  // false only where boxes are missing (tests of the canary refusal)
  MacHooks hooks;
  std::function<void(std::shared_ptr<SiteProc>, const std::string&)> gone;
};

// Gives the site this build's pandoc and Python: it may start them (each in a box of its own,
// nested in the site's) and read what they read.
void allowTools(SiteOpening& opening);

// Starts a site process and has it serve guests. Nothing on failure, with `error` set.
std::shared_ptr<SiteProc> openSite(SiteOpening opening, std::string& error);

}  // namespace fz
