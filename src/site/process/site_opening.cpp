/*
 * Prepares and starts a site process. listenForGuests makes the TCP socket that guests reach, and
 * allowTools adds pandoc and Python to the programs and folders the site may use. openSite then
 * creates the site folder and a private canary file beside it, builds the setup record, and starts
 * SiteProc, either inside a box or directly. Finally it sends "Site.Start", stopping the process
 * again if that call fails.
 */
#include "site/process/site_opening.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "site/box.h"
#include "site/profiles.h"
#include "tools/programs.h"

namespace fz {
namespace {

// Written outside the site's folder with owner-only permissions; the setup gives the site its
// path.
constexpr const char* kCanaryText = "the site must not be able to read this\n";

std::string writePrivate(const std::string& path, const std::string& bytes) {
  // O_NOFOLLOW refuses a symbolic link at the path, and mode 0600 applies only when the file is
  // newly created.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::strerror(errno);
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return written ? "" : "can't write the canary";
}

}  // namespace

int listenForGuests(int port, std::string& error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

int listeningPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // Zero also means a socket that isn't bound yet or that getsockname can't read.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

void allowTools(SiteOpening& opening) {
  opening.pandoc = findPandoc();
  opening.pythonHome = pythonHome();
  // Each tool setup with an empty program is skipped, so a build without pandoc or Python adds
  // nothing for it.
  for (const ToolSetup& tool : {pandocSetup(opening.pandoc), pythonSetup(opening.pythonHome)}) {
    if (tool.program.empty()) continue;
    opening.programs.push_back(tool.program);
    if (!tool.calledAs.empty()) opening.readable.push_back(tool.calledAs);
    opening.readable.insert(opening.readable.end(), tool.readable.begin(), tool.readable.end());
  }
}

std::shared_ptr<SiteProc> openSite(SiteOpening opening, std::string& error) {
  if (opening.listener < 0 || opening.key.empty()) {
    error = "no socket or key to serve with";
    return nullptr;
  }
  if (opening.program.empty()) {
    error = "cannot find executable path";
    return nullptr;
  }
  const std::string folder = opening.tmp + "/site";
  // An existing folder is accepted so the same tmp can be opened again.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = std::strerror(errno);
    return nullptr;
  }
  const std::string canary = opening.tmp + "/outside";
  if (error = writePrivate(canary, kCanaryText); !error.empty()) return nullptr;

  SiteSetup setup;
  setup.Key = opening.key;
  const std::map<std::string, int> ports = {{"api", opening.apiPort},
                                            {"rtsp", opening.rtspPort},
                                            {"hls", opening.hlsPort},
                                            {"webrtc", opening.webrtcPort}};
  std::map<std::string, int> mediaPorts;  // what the site may reach: not the publishing port
  // A port of 0 means the service is off and is left out of both maps; "rtsp" goes to the setup
  // but not to the ports the box lets the site reach.
  for (const auto& [name, port] : ports) {
    if (port == 0) continue;
    setup.Ports[name] = port;
    if (name != "rtsp") mediaPorts[name] = port;
  }
  // The resolved path is what both the setup and the box use, so the box's allowed folder and the
  // site's idea of it match.
  setup.Tmp = realPath(folder);
  setup.Canary = canary;
  setup.Kept = opening.hooks.party != nullptr;
  setup.MaxViewers = opening.maxViewers;
  setup.Pandoc = opening.pandoc;
  setup.Python = opening.pythonHome;
  setup.Stun = opening.stun;
  setup.StunUrl = opening.stunUrl;

  SiteLaunch launch;
  if (opening.boxed) {
    // The box is given the guests' port, the media ports, the readable folders and the site
    // folder; box.run adds the programs the site may start.
    Box box = siteBox(opening.program, listeningPort(opening.listener), mediaPorts,
                      opening.readable, {setup.Tmp});
    box.run(opening.programs);
    launch.argv = box.argv({"--site"});
  } else {
    launch.argv = {opening.program, "--site"};
  }
  launch.listener = opening.listener;
  launch.folder = setup.Tmp;
  launch.log = opening.hooks.log;
  // Shared so the handler copied into the serving thread keeps the MacCalls, and its picture
  // counter, alive as long as calls come in.
  auto calls = std::make_shared<MacCalls>(std::move(opening.hooks));
  launch.mac = [calls](const std::string& method, const Json& arg) {
    return calls->handle(method, arg);
  };
  std::shared_ptr<SiteProc> proc =
      SiteProc::start(std::move(launch), std::move(opening.gone), error);
  if (!proc) return nullptr;

  // Only a site that accepts its setup is returned; a failure stops the process first, so none is
  // left running.
  RpcResult started = proc->call("Site.Start", toJson(setup));
  if (!started.error.empty()) {
    proc->stop();
    error = started.error;
    return nullptr;
  }
  return proc;
}

}  // namespace fz
