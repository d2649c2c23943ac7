/*
 * Runs a hosting session. start cleans up leftovers, then makes a key, a temporary folder and
 * server ports, finds the local network address, optionally maps router ports, and writes the
 * standby video before starting MediaMTX. It then starts the guest site, either sandboxed or in
 * this process, and builds the guest links. Any failure makes Start call Stop, which swaps all
 * shared state out under mu_ and tears it down outside the lock. Every spawned child gets a
 * detached thread that drains its output into the log, marks its exit and restarts MediaMTX when
 * it dies after coming up. The setters pass each change to feeds_, the in-process chat and the
 * site process.
 */
#include "host/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/registry.h"
#include "host/frame_grab.h"
#include "host/gateway.h"
#include "host/leftovers.h"
#include "host/media_api.h"
#include "host/ports.h"
#include "host/public_address.h"
#include "site/process/site_proc.h"
#include "site/process/site_records.h"
#include "site/profiles.h"
#include "site/sandbox.h"
#include "store/party.h"
#include "store/party_keeper.h"
#include "store/party_shelf.h"
#include "tools/session_tools.h"
#include "util/random.h"

namespace fz {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How many times MediaMTX is tried, each retry on fresh ports.
constexpr int kMediaServerAttempts = 5;

std::string tempRoot() {
  const char* t = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return t && *t ? t : "/tmp";
}

// A new folder "fizzmoot-host-XXXXXX" in the temporary folder.
std::string makeHostFolder(std::string& error) {
  std::string pattern = tempRoot() + "/fizzmoot-host-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, which is why the string's own buffer is passed.
  if (!mkdtemp(pattern.data())) {
    error = std::string("can't make the host's temporary folder: ") + std::strerror(errno);
    return "";
  }
  return pattern;
}

std::string writeFile(const std::string& path, const std::string& bytes) {
  // O_TRUNC lets the MediaMTX config be rewritten on each attempt.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::string("can't write ") + path + ": " + std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string error = std::string("can't write ") + path + ": " + std::strerror(errno);
      close(fd);
      return error;
    }
    done += static_cast<size_t>(n);
  }
  // Sets 0644 whatever the umask removed when open created the file.
  fchmod(fd, 0644);
  if (close(fd) != 0) return std::string("can't write ") + path + ": " + std::strerror(errno);
  return "";
}

}  // namespace

Host::Host() = default;

Host::~Host() {
  Stop();
  // Each drain thread captures this, so the object must outlive every one of them.
  while (drains_ > 0)
    std::this_thread::sleep_for(10ms);
}

void Host::log(const std::string& text) const {
  if (Log) Log(text);
}

bool Host::Running() const {
  std::lock_guard lock(mu_);
  // key_ is set early in start and cleared only at the very end of Stop.
  return !key_.empty();
}

std::string Host::Key() const {
  std::lock_guard lock(mu_);
  return key_;
}

std::map<std::string, std::string> Host::URLs() const {
  std::lock_guard lock(mu_);
  return urls_;
}

std::string Host::Problem() const {
  std::lock_guard lock(mu_);
  return problem_;
}

ServerPorts Host::ports() const {
  std::lock_guard lock(mu_);
  return ports_;
}

std::string Host::RTSPURL() const {
  std::lock_guard lock(mu_);
  return "rtsp://127.0.0.1:" + std::to_string(ports_.rtsp) + "/live";
}

std::shared_ptr<Web> Host::web() const {
  std::lock_guard lock(mu_);
  return web_;
}

int Host::viewers() const {
  std::shared_ptr<Web> w = web();
  return w ? w->chat().count() : 0;
}

std::string Host::Start() {
  std::string error = start();
  // Stop undoes whatever part of the start had already happened: children, folder, key and links.
  if (!error.empty()) Stop();
  return error;
}

std::string Host::start() {
  if (CleanLeftovers) killLeftovers(HTTPPort, Log);
  std::string error;
  std::string key = randomToken();
  std::string tmp = makeHostFolder(error);
  if (tmp.empty()) return error;
  {
    std::lock_guard lock(mu_);
    key_ = key;
    // The first set of ports, which startMediaMTX replaces if MediaMTX dies while starting.
    ports_ = ServerPorts{freePort(), freePort(), freePort(), freePort()};
    tmp_ = tmp;
    config_ = tmp + "/mediamtx.yml";
    problem_.clear();
    stopping_ = false;
    stun_ = false;
  }
  // Loopback stays the fallback when there is no gateway or no local address for it.
  std::string lan = "127.0.0.1";
  std::optional<std::string> gateway = defaultGateway();
  if (gateway)
    if (auto local = localIP(*gateway)) lan = *local;

  if (party) {
    if (size_t pruned = party->prunePictures())
      log("Removed " + std::to_string(pruned) + " pictures that nothing refers to any more.");
  }

  const std::string publicAddress = MapPorts ? mapPorts(gateway) : "";

  const std::string standbyPath = tmp + "/standby_opus.mp4";
  // The standby file is written before MediaMTX, because the config written for MediaMTX names its
  // path.
  if (error = writeFile(standbyPath, Standby); !error.empty()) return error;
  if (error = startMediaMTX(publicAddress, standbyPath); !error.empty()) return error;

  // The site process is used only when Sandbox is set and sandboxing() agrees. Otherwise the guest
  // service runs in this process.
  if (Sandbox && sandboxing()) {
    if (error = startSite(); !error.empty()) return error;
  } else if (error = startInProcess(); !error.empty()) {
    return error;
  }
  {
    std::lock_guard lock(mu_);
    auto link = [&](const std::string& address) {
      return "http://" + address + ":" + std::to_string(HTTPPort) + "/" + key_ + "/";
    };
    urls_ = {{"lan", link(lan)}};
    if (!publicAddress.empty()) urls_["internet"] = link(publicAddress);
  }
  if (!Cloudflared.empty()) ShareViaCloudflare();  // its outcome does not fail the start
  return "";
}

std::string Host::mapPorts(const std::optional<std::string>& gateway) {
  auto mapper = std::make_shared<PortMapper>(Log, gateway);
  {
    std::lock_guard lock(mu_);
    // Stored before asking, so that Stop can close it even if start fails later.
    mapper_ = mapper;
  }
  // All three are asked, also after a refusal, so that the router's answers are logged.
  bool web = mapper->Map(HTTPPort, "TCP");
  bool iceUdp = mapper->Map(ICEPort, "UDP");
  bool iceTcp = mapper->Map(ICEPort, "TCP");
  std::string outside = mapper->PublicIP();
  std::string description = mapper->Describe();
  // A refused port means outside guests can't reach us: no direct link is offered then.
  bool open = web && iceUdp && iceTcp && !outside.empty() && isPublic(outside);
  if (open) {
    log(description);
    return outside;
  }
  std::lock_guard lock(mu_);
  // The router's description becomes the host's problem, and start then offers only the local
  // link.
  problem_ = description;
  return "";
}

// The guest service in this process, when there is no sandbox for a site process.
std::string Host::startInProcess() {
  WebConfig web;
  web.httpPort = static_cast<uint16_t>(HTTPPort);
  {
    std::lock_guard lock(mu_);
    web.key = key_;
    web.media = MediaPorts{static_cast<uint16_t>(ports_.api), static_cast<uint16_t>(ports_.hls),
                           static_cast<uint16_t>(ports_.webrtc)};
  }
  web.maxViewers = MaxViewers;
  web.log = Log;
  web.isActivityScript = apps::isActivityScript;
  if (party) {
    web.shelf = std::make_shared<PartyShelf>(party);
    web.pictureKeeper = std::make_shared<PartyKeeper>(party);
  }
  web.frame = [this] { return Frame(); };
  web.documents = documentCalls();
  std::shared_ptr<SessionTools> tools = toolsOfThisBuild();
  std::string tmp;
  {
    std::lock_guard lock(mu_);
    tmp = tmp_;
    tools_ = tools;
  }
  // The document readers get the tools and folder copied under the lock. Stop closes these tools,
  // which ends readings still under way.
  web.documents.convert = readingConverter(tools, tmp);
  web.documents.startData = dataStarter(tools, tmp, Log);
  web.callbacks.arrived = [this](const std::string& name) {
    if (Arrived) Arrived(name);
  };
  WebStart started = startWeb(std::move(web));
  if (!started.web) return started.error;
  std::optional<Document> doc;
  {
    std::lock_guard lock(mu_);
    web_ = std::move(started.web);
    doc = doc_;
  }
  // A document the application showed before hosting began.
  if (auto w = this->web(); doc && w) w->documents().SetDocument(std::move(*doc));
  return "";
}

std::string Host::startMediaMTX(const std::string& publicAddress, const std::string& standbyPath) {
  for (int attempt = 1; attempt <= kMediaServerAttempts; ++attempt) {
    ServerPorts ports;
    std::string config;
    {
      std::lock_guard lock(mu_);
      // The first attempt keeps the ports start chose.
      if (attempt > 1) ports_ = ServerPorts{freePort(), freePort(), freePort(), freePort()};
      // Cleared while starting, so that drain does not restart a MediaMTX that dies before its API
      // answered.
      mtxUp_ = false;
      ports = ports_;
      config = config_;
    }
    // The config is rewritten on each attempt, because the ports may have changed.
    if (std::string error =
            writeFile(config, mediamtxConfig(ports, publicAddress, standbyPath, ICEPort));
        !error.empty())
      return error;
    std::string error;
    std::shared_ptr<Child> child = spawn("mediamtx", MediaMTX, {config}, error);
    if (!child) return "MediaMTX: " + error;
    {
      std::lock_guard lock(mu_);
      mediamtx_ = child;
    }
    // Wait for the API port, or for the child to end, whichever comes first.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool exited = false;
    for (;;) {
      if (portOpen(ports.api)) {
        std::lock_guard lock(mu_);
        mtxUp_ = true;
        return "";
      }
      // The 100 ms wait also paces the polling: about a hundred checks in the 10 s.
      if (child->waitExit(100ms)) {
        exited = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
    // A child still running at the deadline stays in procs_, so the Stop that follows a failed
    // Start stops it.
    if (!exited) return "MediaMTX did not start";
    {
      std::lock_guard lock(mu_);
      // A child that has ended is dropped, so Stop does not signal its group.
      std::erase(procs_, child);
    }
    if (attempt == kMediaServerAttempts) return "MediaMTX did not start";
    log("MediaMTX stopped as it started; trying it on other ports.");
  }
  return "MediaMTX did not start";
}

std::shared_ptr<Child> Host::spawn(const std::string& name, const std::string& program,
                                   const std::vector<std::string>& args, std::string& error) {
  auto child = std::make_shared<Child>();
  child->name = name;
  child->program = program;
  child->args = args;
  ProcessOptions options;
  // The input pipe is the lifeline of kLifeline: the child is killed once it closes.
  options.input = Redirect::pipe;
  options.output = Redirect::pipe;
  // Error output is merged with standard output, so drain logs both.
  options.errors = Redirect::toOutput;
  // Its own process group lets stopGroup reach everything the child started.
  options.ownGroup = true;
  std::string tmp;
  {
    std::lock_guard lock(mu_);
    tmp = tmp_;
  }
  options.folder = tmp;
  // The boxed command's first word becomes the program run under the lifeline, and the rest its
  // arguments.
  std::vector<std::string> boxed = boxFor(name, program, HostPlaces{tmp, HTTPPort}).argv(args);
  Started started = Process::start(
      lifelineArgs(boxed.front(), std::vector<std::string>(boxed.begin() + 1, boxed.end())),
      options);
  if (!started.process) {
    error = started.error;
    return nullptr;
  }
  child->process = std::move(started.process);
  {
    std::lock_guard lock(mu_);
    procs_.push_back(child);
  }
  // Counted before the thread starts, so the destructor can't miss it.
  ++drains_;
  std::thread([this, child] {
    drain(child);
    --drains_;
  }).detach();
  return child;
}

void Host::drain(std::shared_ptr<Child> child) {
  std::string line;
  while (child->process->readLine(Pipe::output, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.pop_back();
    // cloudflared lines go to tunnelLine instead of straight to the log.
    if (child->name == "cloudflared")
      tunnelLine(child, line);
    else if (!line.empty())
      log(child->name + ": " + line);
  }
  ExitStatus status = child->process->wait();
  child->markExited(status);
  bool restart;
  {
    std::lock_guard lock(mu_);
    // Only the current MediaMTX is restarted, and only while hosting and after it had come up.
    restart = child == mediamtx_ && !key_.empty() && mtxUp_;
  }
  if (!restart) return;
  log("MediaMTX stopped unexpectedly (" + describe(status) + "); restarting it.");
  // After the pause, everything is checked again, since Stop or another restart may have run in
  // between.
  std::this_thread::sleep_for(1s);
  {
    std::lock_guard lock(mu_);
    if (child != mediamtx_ || key_.empty()) return;
    std::erase(procs_, child);
  }
  std::string error;
  std::shared_ptr<Child> again = spawn(child->name, child->program, child->args, error);
  if (!again) return;
  {
    std::lock_guard lock(mu_);
    // spawn added the new child to procs_. If it was not adopted as mediamtx_, it is taken back
    // out and stopped here.
    if (child == mediamtx_) {
      mediamtx_ = again;
      return;
    }
    std::erase(procs_, again);
  }
  stopGroup(*again);  // the host stopped while this one started
}

// The lock is held only to take the state out, and slow work happens afterward. A second Stop
// finds nothing to do.
void Host::Stop() {
  std::vector<std::shared_ptr<Child>> procs;
  std::shared_ptr<PortMapper> mapper;
  std::shared_ptr<Web> web;
  std::shared_ptr<SessionTools> tools;
  std::shared_ptr<SiteProc> site;
  int listener = -1;
  std::string tmp;
  {
    std::lock_guard lock(mu_);
    tools.swap(tools_);
    mediamtx_.reset();
    tunnel_.reset();
    stopping_ = true;
    mapper.swap(mapper_);
    procs.swap(procs_);
    tmp.swap(tmp_);
    web.swap(web_);
    site.swap(site_);  // forgotten first, so that its end starts no other
    std::swap(listener, listener_);
    siteFast_ = 0;
  }
  stopped_.notify_all();
  if (mapper) mapper->Close();
  if (site) site->stop();
  if (listener >= 0) ::close(listener);
  // Each group may take up to 5 s to stop.
  for (const auto& child : procs)
    stopGroup(*child);
  if (tools) tools->close();  // the readings and Datasette under way end now
  if (web) web->stop();
  web.reset();
  if (!tmp.empty()) {
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }
  // The key is cleared last, so Running stays true until the teardown is finished.
  std::lock_guard lock(mu_);
  key_.clear();
  urls_.clear();
}

bool Host::videoFull() {
  // Zero or less means no viewer limit.
  if (MaxViewers <= 0) return false;
  ApiReply got = mediaApi(ports().api, "GET", "/v3/paths/get/live");
  if (got.status != 200) return false;
  Json j = Json::parse(got.body, nullptr, false);
  // A failed request or an unexpected reply counts as not full.
  if (!j.is_object() || !j.contains("readers") || !j["readers"].is_array()) return false;
  int webrtc = 0;
  for (const Json& reader : j["readers"])
    if (reader.is_object() && reader.value("type", "") == "webRTCSession") ++webrtc;
  // Only WebRTC readers count. With MaxViewers at 3 and two WebRTC readers plus one of another
  // type, the video is not full.
  return webrtc >= MaxViewers;
}

void Host::SetSubtitles(const std::string& token, std::vector<SubTrack> tracks) {
  // Each setter updates feeds_ first, then the in-process chat if there is one, then tells the
  // site process.
  feeds_.setSubtitles(token, tracks);
  if (auto w = web()) w->chat().setSubtitles(token, tracks);
  tellSite(subsTell(token, std::move(tracks)));
}

void Host::ClearSubtitles() {
  feeds_.clearSubtitles();
  if (auto w = web()) w->chat().clearSubtitles();
  tellSite(plainTell("nosubs"));
}

void Host::SetPosition(const std::string& token, double seconds) {
  feeds_.setPosition(token, seconds);
  if (auto w = web()) w->chat().setPosition(token, seconds);
  tellSite(positionTell(token, seconds));
}

void Host::SetSchedule(std::vector<ScheduleRow> rows) {
  feeds_.setSchedule(rows);
  if (auto w = web()) w->chat().setSchedule(rows);
  tellSite(scheduleTell(std::move(rows)));
}

void Host::SetPlaying(const std::string& path, const std::string& title, bool paged) {
  feeds_.setPlaying(path, title, paged);
  if (auto w = web()) w->chat().setPlaying(path, title, paged);
  // The site is told what feeds_ now reports as playing, not the raw arguments.
  tellSite(playingTell(feeds_.playing()));
}

apps::Movie::Frame Host::Frame() {
  std::optional<NowShowing> showing = feeds_.showing();
  std::optional<double> position = feeds_.position();
  // A frame needs both a showing movie and a known position.
  if (!showing || !position) return {"", {}, kNothingShowing};
  return grabs_.run([&] { return grabFrame(showing->path, showing->title, *position); });
}

void Host::SetShowing(const std::string& path, const std::string& title) {
  feeds_.setShowing(path, title);
  if (auto w = web()) w->chat().setShowing(path, title);
}

}  // namespace fz
