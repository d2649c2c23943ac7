/*
 * Runs ffmpeg to push a stream and watches it until it ends. Start checks that an RTSP target
 * accepts connections, then launches ffmpeg in its own process group with progress written to
 * stdout. A detached thread running watch reports positions through OnPosition, logs the last
 * error lines on failure, deletes the run's temporary files and calls OnExit. A shared Run holds
 * the done flag read by Stop and Running, and watchers_ counts live watch threads for the
 * destructor.
 */
#include "media/player.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include <fmt/format.h>

#include "media/tools.h"
#include "util/process.h"

namespace fz {

using namespace std::chrono_literals;

namespace {

constexpr size_t kKeptErrorLines = 20;
constexpr auto kStopGrace = 8s;

void removeFiles(const std::vector<std::string>& files) {
  for (const std::string& f : files)
    std::remove(f.c_str());
}

// The host and port of a URL such as rtsp://127.0.0.1:8554/live; 554 without a port.
bool hostAndPort(const std::string& url, std::string& host, std::string& port) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  port = "554";
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else {
    size_t colon = rest.rfind(':');
    host = rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  return !host.empty() && !port.empty();
}

bool connectWithin(const addrinfo* ai, std::chrono::milliseconds limit) {
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return false;
  bool ok = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
  // A non-blocking connect bounds the wait to the limit, and the socket is closed either way,
  // since this only probes.
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  close(fd);
  return ok;
}

}  // namespace

bool serverUp(const std::string& rtspAddress) {
  std::string host, port;
  if (!hostAndPort(rtspAddress, host, port)) return false;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool up = false;
  for (addrinfo* ai = found; ai && !up; ai = ai->ai_next)
    up = connectWithin(ai, 3000ms);
  freeaddrinfo(found);
  return up;
}

// Shared by the Player and its watch thread, so a run outlives a later Start that replaces run_;
// done is guarded by its mu.
struct Player::Run {
  std::unique_ptr<Process> process;
  std::mutex mu;
  std::condition_variable doneSignal;
  bool done = false;
};

Player::Player() = default;

Player::~Player() {
  Stop();
  std::unique_lock lock(mu_);
  // The detached watch threads use this, so the Player must outlive every one of them.
  watchersDone_.wait(lock, [&] { return watchers_ == 0; });
}

std::string Player::Start(std::vector<std::string> args, std::vector<std::string> tempFiles,
                          const std::string& rtspAddress, double startSeconds,
                          const std::vector<std::string>& readable) {
  if (!rtspAddress.empty() && !serverUp(rtspAddress)) {
    // No watch thread exists to delete the temporary files on this path, so they are removed here.
    removeFiles(tempFiles);
    return fmt::format("nothing is accepting the stream at {}: the app's media server has stopped",
                       rtspAddress);
  }
  // These options precede the caller's arguments, and -progress pipe:1 produces the out_time_us
  // lines that watch reads.
  std::vector<std::string> full = {"-loglevel", "info", "-nostats", "-progress", "pipe:1"};
  full.insert(full.end(), args.begin(), args.end());
  Command cmd = ffmpegCmd(std::nullopt, tempFiles, full, readable);
  std::string line = "$ ffmpeg";
  for (const std::string& a : full)
    line += " " + a;
  if (Log) Log(line);

  ProcessOptions options;
  options.ownGroup = true;
  Started started = Process::start(cmd.argv, options);
  if (!started.process) {
    removeFiles(tempFiles);
    return started.error;
  }
  auto run = std::make_shared<Run>();
  run->process = std::move(started.process);
  {
    std::lock_guard lock(mu_);
    run_ = run;
    ++watchers_;
  }
  // The counter raised above keeps the destructor waiting until this thread ends.
  std::thread([this, run, tempFiles = std::move(tempFiles), startSeconds]() mutable {
    watch(std::move(run), std::move(tempFiles), startSeconds);
  }).detach();
  return "";
}

void Player::watch(std::shared_ptr<Run> run, std::vector<std::string> tempFiles, double start) {
  Process& process = *run->process;
  std::deque<std::string> lastErrors;
  std::mutex errorsMu;
  // Each pipe is read on its own thread, so a full pipe cannot stall ffmpeg while the other is
  // read; both threads are joined before wait.
  std::thread errorReader([&] {
    std::string line;
    while (process.readLine(Pipe::errors, line)) {
      std::lock_guard lock(errorsMu);
      lastErrors.push_back(line);
      if (lastErrors.size() > kKeptErrorLines) lastErrors.pop_front();
    }
  });
  std::thread progressReader([&] {
    static const std::string kKey = "out_time_us=";
    std::string line;
    while (process.readLine(Pipe::output, line)) {
      if (line.rfind(kKey, 0) != 0) continue;
      const std::string value = line.substr(kKey.size());
      // Values such as "N/A" or a negative time are skipped; with a start of 60,
      // out_time_us=1500000 reports 61.5.
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) continue;
      double micros = std::strtod(value.c_str(), nullptr);
      if (OnPosition) OnPosition(start + micros / 1e6);
    }
  });
  errorReader.join();
  progressReader.join();
  ExitStatus status = process.wait();
  int code = 0;
  if (!status.success()) {
    // A death by signal has no positive code, so OnExit gets 1 for it, and 0 on success.
    code = status.code > 0 ? status.code : 1;
    std::string why = status.signal ? fmt::format("signal: {}", strsignal(status.signal))
                                    : fmt::format("exit status {}", status.code);
    std::string lines;
    for (const std::string& l : lastErrors)
      lines += (lines.empty() ? "" : "\n  ") + l;
    if (Log) Log(fmt::format("ffmpeg exited with {}:\n  {}", why, lines));
  }
  removeFiles(tempFiles);
  {
    std::lock_guard lock(run->mu);
    run->done = true;
  }
  run->doneSignal.notify_all();
  if (OnExit) OnExit(code);
  std::lock_guard lock(mu_);
  --watchers_;
  watchersDone_.notify_all();
}

bool Player::Running() const {
  std::lock_guard lock(mu_);
  if (!run_) return false;
  std::lock_guard runLock(run_->mu);
  return !run_->done;
}

void Player::Stop() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mu_);
    run = run_;
  }
  if (!run) return;
  std::unique_lock lock(run->mu);
  if (run->done) return;
  run->process->signal(SIGINT);
  // SIGINT is sent first; if the run is not done within 8 s it is killed, and the wait continues
  // until watch marks the run done.
  if (!run->doneSignal.wait_for(lock, kStopGrace, [&] { return run->done; })) {
    run->process->signal(SIGKILL);
    run->doneSignal.wait(lock, [&] { return run->done; });
  }
}

}  // namespace fz
