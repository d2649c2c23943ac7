// One hosting session: the party key, the media server and the other children, the
// guest links, and the state fed to guests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/child.h"
#include "host/mediamtx_config.h"
#include "host/port_mapper.h"
#include "util/logger.h"
#include "web/document.h"
#include "web/feeds.h"
#include "web/grab_line.h"
#include "web/web.h"

namespace fz {

struct SessionTools;

class Party;
class SiteProc;
struct SiteTell;

class Host {
 public:
  // Set by whoever creates the host, before Start.
  Logger Log;
  std::string MediaMTX;     // the media server program
  std::string Cloudflared;  // the tunnel client; empty means no tunnel
  int HTTPPort = 8765;
  int ICEPort = 8189;
  bool MapPorts = false;
  bool CleanLeftovers = true;
  int MaxViewers = 0;
  bool Sandbox = true;      // guests meet a sandboxed site process when boxes are available
  std::string SiteProgram;  // what runs with "--site"; empty: our own executable
  std::string Standby;      // the standby clip (MP4 bytes)
  std::shared_ptr<Party> party;
  std::function<void(const std::string&)> DocAt;
  std::function<void(int64_t)> DocPages;
  std::function<void(int64_t)> Turned;
  std::function<void()> Paced;
  std::function<void(const std::string&)> Arrived;
  std::string TunnelDomain = "trycloudflare.com";  // the quick tunnels' domain
  std::string StunHost = "stun.cloudflare.com";    // STUN server used with a tunnel
  // Waits between tunnel attempts; false when hosting stopped meanwhile. Empty: a wait
  // that Stop ends at once. Tests put a recorder here.
  std::function<bool(std::chrono::seconds)> Sleep;

  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Starts everything; on failure stops it again and returns the error. Blocks.
  std::string Start();
  // Stops everything; safe at any time.
  void Stop();
  bool Running() const;
  std::string Key() const;
  std::map<std::string, std::string> URLs() const;
  std::string Problem() const;
  std::string RTSPURL() const;
  ServerPorts ports() const;
  int viewers() const;
  // Brings up a quick tunnel, retrying; true when the "cloudflare" link is set. Blocks.
  bool ShareViaCloudflare();
  // One attempt at the tunnel.
  bool tryTunnel();
  // Switches the media server's and the guest pages' STUN server on or off.
  void setStun(bool on);
  bool stun() const;
  std::string stunUrl() const { return "stun:" + StunHost + ":3478"; }
  // Whether the WebRTC viewers already fill the guest limit.
  bool videoFull();
  // The site process serving guests, while there is one (tests).
  std::shared_ptr<SiteProc> site() const;

  // The state fed to guests, as the application sets it.
  void SetSubtitles(const std::string& token, std::vector<SubTrack> tracks);
  void ClearSubtitles();
  void SetPosition(const std::string& token, double seconds);
  void SetSchedule(std::vector<ScheduleRow> rows);
  void SetPlaying(const std::string& path, const std::string& title, bool paged);
  void SetShowing(const std::string& path, const std::string& title);
  Playing playing() const { return feeds_.playing(); }

  // The document shown to guests, as the application sets it.
  void SetDocument(Document doc);
  void SetPage(int64_t page);
  void ClearDocument();
  void EndPace();

  // A still of what is showing at the current position, grabbed here for this process's
  // guests and for the site process's; one at a time, at most four waiting.
  apps::Movie::Frame Frame();
  Json hello() const { return feeds_.hello(); }

 private:
  std::string start();
  std::string startMediaMTX(const std::string& publicAddress, const std::string& standbyPath);
  // Asks the router for the ports; the public address guests can use, or empty.
  std::string mapPorts(const std::optional<std::string>& gateway);
  std::shared_ptr<Child> spawn(const std::string& name, const std::string& program,
                               const std::vector<std::string>& args, std::string& error);
  void drain(std::shared_ptr<Child> child);
  // A line of the tunnel client: its address and registration, when it is the current one.
  void tunnelLine(const std::shared_ptr<Child>& child, const std::string& line);
  bool sleep(std::chrono::seconds delay);
  bool hosting() const;  // under mu_: a key and no Stop under way
  std::shared_ptr<Web> web() const;
  void log(const std::string& text) const;
  std::string startInProcess();
  std::string startSite();
  std::string launchSite();
  void siteGone(const std::shared_ptr<SiteProc>& proc, const std::string& how);
  // Tells the site of a change when there is one; a failed tell is logged. For "doc", the
  // file at `docPath` is handed over with it.
  void tellSite(const SiteTell& message, const std::string& docPath = "");
  // What the guests did to the shared document, checked against this host's record of it
  // (the site process may not be trusted with it), then passed on to the application.
  void docTurned(int64_t page);
  void docCounted(int64_t pages);
  void docMoved(const std::string& place);
  DocumentCalls documentCalls();

  mutable std::mutex mu_;  // guards the fields below
  std::string key_;
  ServerPorts ports_;
  std::map<std::string, std::string> urls_;
  std::string problem_;
  std::shared_ptr<PortMapper> mapper_;
  std::vector<std::shared_ptr<Child>> procs_;
  std::shared_ptr<Child> mediamtx_;
  std::shared_ptr<Child> tunnel_;
  std::string tunnelURL_;
  std::optional<std::chrono::steady_clock::time_point> tunnelRegistered_;
  bool stun_ = false;
  bool stopping_ = false;            // Stop is under way
  std::condition_variable stopped_;  // told when Stop begins
  bool mtxUp_ = false;
  std::string config_;
  std::string tmp_;
  std::shared_ptr<Web> web_;             // the guest service and its chat, while hosting in-process
  std::shared_ptr<SessionTools> tools_;  // pandoc and Python of the in-process guest service
  int listener_ = -1;  // the guest service's socket, while a site process serves it
  std::shared_ptr<SiteProc> site_;
  int siteFast_ = 0;             // site processes in a row that ended within 10 s of their start
  std::optional<Document> doc_;  // the document shown, as the application last set it

  // What was last fed to guests, kept for the life of the host; the chat broadcasts it.
  Feeds feeds_;  // guards itself
  GrabLine grabs_;
  std::atomic<int> drains_{0};
};

}  // namespace fz
