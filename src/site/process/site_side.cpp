/*
 * Runs the site process. siteMain checks descriptors 3 to 6, then SiteSide serves "Site." calls on
 * the calling thread while two threads of its own run: one forwards queued events as "Mac.Event"
 * calls, and one receives document files over the datagram socket. Site.Start builds the guest
 * service once from the setup record, and Site.Tell routes each change to the chat or the
 * documents. The event queue, the handed files and the ending flag share one mutex and condition
 * variable, which also wakes file() when a file arrives.
 */
#include "site/process/site_side.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "apps/registry.h"
#include "site/process/descriptor_passing.h"
#include "site/process/site_keeper.h"
#include "site/process/site_shelf.h"
#include "tools/programs.h"
#include "tools/session_tools.h"

namespace fz {
namespace {

RpcResult none() {
  // Each successful call answers with this same fixed object.
  return {Json{{"X", false}}, ""};
}

bool canRead(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char c;
  // A file that opens but is empty still counts as readable, because the read hits end of file
  // instead of failing.
  return file && (file.read(&c, 1) || file.eof());
}

// Why a descriptor can't be what the site was handed, or empty.
std::string checkDescriptor(int fd, bool listening, int type) {
  int got = 0;
  socklen_t size = sizeof got;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &got, &size) != 0)
    return "descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
  if (got != type) return "descriptor " + std::to_string(fd) + " is not the expected socket";
  if (listening) {
    int accepting = 0;
    size = sizeof accepting;
    // SO_ACCEPTCONN shows whether listen() was called on the socket; only the listener descriptor
    // is checked for it.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 || !accepting)
      return "descriptor " + std::to_string(fd) + " is not listening";
  }
  return "";
}

}  // namespace

SiteSide::SiteSide(int listener, int siteCalls, int macCalls, int files)
    : listener_(listener), siteCalls_(siteCalls), files_(files), mac_(macCalls) {
  forwarder_ = std::thread([this] { forwardEvents(); });
  receiver_ = std::thread([this] { takeFiles(); });
}

SiteSide::~SiteSide() {
  if (tools_) tools_->close();  // the readings and Datasette under way end now
  if (web_) web_->stop();
  {
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  // Setting ending_ first, then shutting down the file socket and closing the client, lets
  // forwardEvents return and takeFiles leave its receive loop before the joins below.
  changed_.notify_all();
  ::shutdown(files_, SHUT_RDWR);
  mac_.close();
  if (forwarder_.joinable()) forwarder_.join();
  if (receiver_.joinable()) receiver_.join();
  // Files that were handed over but never taken by a "doc" tell are closed here.
  for (auto& [token, fd] : handed_)
    ::close(fd);
  if (listener_ >= 0) ::close(listener_);
  ::close(siteCalls_);
  ::close(files_);
}

int SiteSide::run() {
  serveRpc(
      siteCalls_,
      [this](const std::string& method, const Json& arg) { return handle(method, arg); }, false);
  return 0;
}

RpcResult SiteSide::handle(const std::string& method, const Json& arg) {
  std::string error;
  if (method == "Site.Start") {
    SiteSetup setup = siteSetupFrom(arg, error);
    return error.empty() ? start(setup) : rpcError(error);
  }
  if (method == "Site.Tell") {
    SiteTell message = siteTellFrom(arg, error);
    return error.empty() ? tell(message) : rpcError(error);
  }
  return rpcError("unknown call");
}

RpcResult SiteSide::start(const SiteSetup& setup) {
  // listener_ is cleared below before serve runs, so a second Site.Start is refused even when the
  // first one failed.
  if (web_ || listener_ < 0) return rpcError("started already");
  // If the canary is unnamed or can be read, the site refuses to start.
  if (setup.Canary.empty() || canRead(setup.Canary))
    return rpcError("it isn't in its sandbox, and won't answer strangers without one");
  auto port = [&](const char* name) {
    auto it = setup.Ports.find(name);
    // A port name missing from the map becomes 0.
    return static_cast<uint16_t>(it == setup.Ports.end() ? 0 : it->second);
  };
  WebConfig config;
  config.key = setup.Key;
  config.media = MediaPorts{port("api"), port("hls"), port("webrtc")};
  config.maxViewers = setup.MaxViewers;
  config.log = [this](const std::string& line) { queueEvent({"log", line, 0}); };
  config.isActivityScript = apps::isActivityScript;
  if (setup.Kept) {
    config.shelf = std::make_shared<SiteShelf>(mac_);
    config.pictureKeeper = std::make_shared<SiteKeeper>(mac_);
  }
  config.frame = [this] { return siteFrame(mac_); };
  config.callbacks.arrived = [this](const std::string& name) { queueEvent({"arrived", name, 0}); };
  config.documents.docPages = [this](int64_t pages) { queueEvent({"docPages", "", pages}); };
  config.documents.turned = [this](int64_t page) { queueEvent({"turned", "", page}); };
  config.documents.paced = [this] { queueEvent({"paced", "", 0}); };
  config.documents.docAt = [this](const std::string& place) { queueEvent({"docAt", place, 0}); };
  tools_ = std::make_shared<SessionTools>(pandocSetup(setup.Pandoc), pythonSetup(setup.Python));
  config.documents.convert = readingConverter(tools_, setup.Tmp);
  config.documents.startData = dataStarter(tools_, setup.Tmp, config.log);
  // Handing the listener over and setting listener_ to -1 also keeps the destructor from closing
  // it.
  int listener = listener_;
  listener_ = -1;
  WebStart started = serve(listener, std::move(config));
  if (!started.web) return rpcError(started.error);
  web_ = std::move(started.web);
  stunUrl_ = setup.StunUrl;
  // stunUrl_ is kept even while Stun is off, so a later "stun" tell with On set can hand it to
  // guests.
  if (setup.Stun) web_->setStunUrl(stunUrl_);
  return none();
}

RpcResult SiteSide::tell(const SiteTell& t) {
  if (!web_) return rpcError("not started");
  Chat& chat = web_->chat();
  if (t.Do == "subs") {
    chat.setSubtitles(t.Token, t.Tracks);
  } else if (t.Do == "nosubs") {
    chat.clearSubtitles();
  } else if (t.Do == "position") {
    chat.setPosition(t.Token, t.Position);
  } else if (t.Do == "schedule") {
    chat.setSchedule(t.Rows);
  } else if (t.Do == "playing") {
    chat.setPlaying(t.Playing);
  } else if (t.Do == "doc") {
    Document doc = documentFrom(t.Doc);
    // A file is waited for only when the tell says one was sent and the record is an object;
    // doc.Token names it.
    int fd = t.File && t.Doc.is_object() ? file(doc.Token) : -1;
    // The document is read from the handed file; without one there is nothing to read.
    if (fd >= 0) {
      doc.file = std::make_shared<OpenFile>(fd);
    } else {
      doc.Path.clear();
    }
    web_->documents().SetDocument(std::move(doc));
  } else if (t.Do == "nodoc") {
    web_->documents().ClearDocument();
  } else if (t.Do == "page") {
    web_->documents().SetPage(t.Page);
  } else if (t.Do == "endpace") {
    web_->documents().EndPace();
  } else if (t.Do == "stun") {
    web_->setStunUrl(t.On ? stunUrl_ : "");
  } else if (t.Do == "stop") {
    web_->stop();  // answered once every activity has kept its state
  }
  // An unknown Do value is ignored and still answered as success.
  return none();
}

void SiteSide::queueEvent(SiteEvent event) {
  {
    std::lock_guard lock(mu_);
    // An event is dropped once ending_ is set or when 1024 are already queued.
    if (ending_ || events_.size() >= kMaxEvents) return;
    events_.push_back(std::move(event));
  }
  changed_.notify_all();
}

void SiteSide::forwardEvents() {
  for (;;) {
    SiteEvent event;
    {
      std::unique_lock lock(mu_);
      changed_.wait(lock, [&] { return ending_ || !events_.empty(); });
      // Events still queued when ending_ is set are dropped.
      if (ending_) return;
      event = std::move(events_.front());
      events_.pop_front();
    }
    mac_.call("Mac.Event", toJson(event));  // in order; a failed event is dropped
  }
}

void SiteSide::takeFiles() {
  while (std::optional<Handed> handed = receiveDescriptor(files_)) {
    if (handed->fd < 0) continue;
    std::lock_guard lock(mu_);
    auto [it, fresh] = handed_.try_emplace(handed->name, handed->fd);
    // A second file under the same token replaces the first, and the first descriptor is closed.
    if (!fresh) {
      ::close(it->second);
      it->second = handed->fd;
    }
    changed_.notify_all();
  }
}

int SiteSide::file(const std::string& token) {
  std::unique_lock lock(mu_);
  int fd = -1;
  // Waits at most 3 s, and the predicate also ends the wait when ending_ is set, giving -1. Taking
  // the file erases its entry, so the caller now owns the descriptor, and a second call for the
  // same token waits again.
  changed_.wait_for(lock, kFileWait, [&] {
    auto it = handed_.find(token);
    if (it == handed_.end()) return ending_;
    fd = it->second;
    handed_.erase(it);
    return true;
  });
  return fd;
}

int siteMain() {
  struct Expected {
    int fd;
    bool listening;
    int type;
  };
  for (Expected e :
       {Expected{kSiteListener, true, SOCK_STREAM}, Expected{kSiteCalls, false, SOCK_STREAM},
        Expected{kMacCalls, false, SOCK_STREAM}, Expected{kSiteFiles, false, SOCK_DGRAM}}) {
    if (std::string error = checkDescriptor(e.fd, e.listening, e.type); !error.empty()) {
      // Any mismatch means the expected sockets were not handed over; the process prints why and
      // exits with 2.
      std::fprintf(stderr, "%s %s\n", kStartedByHand, error.c_str());
      return 2;
    }
    ::fcntl(e.fd, F_SETFD, FD_CLOEXEC);
  }
  SiteSide side(kSiteListener, kSiteCalls, kMacCalls, kSiteFiles);
  return side.run();
}

}  // namespace fz
