// fizzmoot-media's WebRTC figures: for 1, 10 and 100 viewers of `live` (the standby loop, a
// 1280x720 H.264 Main clip with Opus, as the encoder sends) on loopback, with a viewer of our
// own that speaks ICE, DTLS and SRTP: the server's CPU per viewer, the forwarding delay its
// fan-out adds (p50, p99, from the server's own measure), and its memory per session.
// Usage: bench_webrtc BINARY  (run inside tests/netns.sh; bench/webrtc.sh does both)
#include "mediaserver/webrtc/test_viewer.h"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace fz::mediaserver::webrtc;
using namespace std::chrono_literals;

namespace {

// Written into the config as the server's webrtcAddress; the viewers connect to it, and each
// session is ended on it with a DELETE.
constexpr uint16_t kHttpPort = 46889;
// Written into the config as the server's local UDP address, beside a TCP address of port 0.
constexpr uint16_t kUdpPort = 46189;

// The text after the last ')' is used so that a command name holding spaces or parentheses cannot
// shift the fields; utime plus stime, in clock ticks, is divided by the tick rate, so 250 + 50
// ticks at 100 per second is 3.0 s.
double cpuSeconds(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto fields = text.substr(text.rfind(')') + 2);
  std::istringstream in(fields);
  std::string field;
  long utime = 0, stime = 0;
  // The text kept starts at field 3, the state, so counting from 3 puts utime at field 14 and
  // stime at field 15.
  for (int i = 3; in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long rssKiB(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    // After "VmRSS:" come spaces, the number and " kB"; stol skips the spaces and stops at the
    // unit. A process with no such line gives 0.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// Keeps the viewers reading (and consenting) for a while.
void serve(std::vector<std::unique_ptr<TestViewer>>& viewers, std::chrono::milliseconds time) {
  // fds[i] belongs to viewers[i]; the 20 ms poll timeout wakes the loop to check the deadline and
  // the consent timer even when no packet arrives.
  std::vector<pollfd> fds;
  for (auto& viewer : viewers) fds.push_back({viewer->fd(), POLLIN, 0});
  auto end = std::chrono::steady_clock::now() + time;
  auto lastConsent = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    ::poll(fds.data(), fds.size(), 20);
    for (size_t i = 0; i < viewers.size(); ++i) {
      if (fds[i].revents & POLLIN) viewers[i]->poll();
    }
    // A keepAlive goes to every viewer about every 2 s, whether or not it received anything.
    if (std::chrono::steady_clock::now() - lastConsent > 2s) {
      lastConsent = std::chrono::steady_clock::now();
      for (auto& viewer : viewers) viewer->keepAlive();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_webrtc BINARY\n");
    return 2;
  }
  // The work directory holds the clip, the config and the log, named by this process's PID, and is
  // removed after the last round.
  auto work = std::filesystem::temp_directory_path() / fmt::format("fz-webrtc-bench-{}", getpid());
  std::filesystem::create_directories(work);
  std::string clip = (work / "standby.mp4").string();
  // At 30 fps with -g 30 and -bf 0 the clip has a key frame each second and no B-frames, so the 2
  // s warm-up before each round reaches one.
  std::string make = fmt::format(
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=6 -f lavfi -i "
      "sine=f=440:r=48000:d=6 -c:v libx264 -preset veryfast -profile:v main -pix_fmt yuv420p "
      "-bf 0 -g 30 -b:v 2500k -maxrate 3000k -bufsize 5000k -c:a libopus -b:a 128k -ac 2 -ar 48000 '{}'",
      clip);
  // A failed encode ends the run before any server is started.
  if (std::system(make.c_str()) != 0) return 1;
  std::string config = (work / "media.yml").string();
  // The doubled braces are fmt escapes that leave a literal {action: read} in the YAML.
  std::ofstream(config) << fmt::format(
      "logLevel: debug\napi: no\nrtsp: no\nhls: no\nwebrtc: yes\n"
      "webrtcAddress: 127.0.0.1:{}\nwebrtcLocalUDPAddress: :{}\nwebrtcLocalTCPAddress: ':0'\n"
      "webrtcIPsFromInterfaces: yes\nwebrtcAdditionalHosts: []\nwebrtcICEServers2: []\n"
      "authInternalUsers:\n  - user: any\n    pass:\n    ips: ['127.0.0.1']\n"
      "    permissions: [{{action: read}}]\n"
      "paths:\n  live:\n    source: publisher\n    alwaysAvailable: yes\n    alwaysAvailableFile: '{}'\n",
      kHttpPort, kUdpPort, clip);
  std::string logFile = (work / "media.log").string();
  pid_t server = fork();
  if (server == 0) {
    // The server's stdout goes to the log, where its forwarding-delay lines are later read;
    // _exit(127) ends a child whose exec failed without running this process's exit handlers.
    FILE* out = std::freopen(logFile.c_str(), "w", stdout);
    (void)out;
    execl(argv[1], argv[1], config.c_str(), nullptr);
    _exit(127);
  }
  // There is no readiness check; the server is given 1.5 s to start listening.
  std::this_thread::sleep_for(1500ms);

  std::printf("viewers  CPU/viewer   viewers/core  memory/session  forwarding p50/p99   video kbit/s/viewer\n");
  // Five seconds with no viewers give the CPU rate of the loop alone, which each round subtracts,
  // and the resident size each round's memory is measured against.
  double baseCpuStart = cpuSeconds(server);
  std::this_thread::sleep_for(5s);
  double idleCpuRate = (cpuSeconds(server) - baseCpuStart) / 5.0;  // the loop alone
  long idleRss = rssKiB(server);
  for (int count : {1, 10, 100}) {
    std::vector<std::unique_ptr<TestViewer>> viewers;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
      auto viewer = std::make_unique<TestViewer>();
      // An empty string means the viewer connected; failures are counted, and only the first two
      // are printed.
      if (auto error = viewer->connect(kHttpPort, "live"); !error.empty()) {
        ++failed;
        if (failed < 3) std::fprintf(stderr, "viewer %d: %s\n", i, error.c_str());
        continue;
      }
      viewers.push_back(std::move(viewer));
    }
    serve(viewers, 2s);  // every viewer past its first key frame
    // The log's size now is where this round's lines begin, so earlier rounds' delay lines are not
    // read.
    long logStart = long(std::filesystem::file_size(logFile));
    double cpuStart = cpuSeconds(server);
    uint64_t bytesStart = 0;
    for (auto& v : viewers) bytesStart += v->videoBytes;
    auto start = std::chrono::steady_clock::now();
    serve(viewers, 10s);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The result is cores used above idle: 3.5 CPU seconds in 10 s is 0.35, minus 0.05 idle leaves
    // 0.30; over 10 viewers that is 0.03, printed as 3.000 % and 33 viewers per core.
    double cpuRate = (cpuSeconds(server) - cpuStart) / seconds - idleCpuRate;
    long rss = rssKiB(server);
    uint64_t bytes = 0;
    for (auto& v : viewers) bytes += v->videoBytes;
    bytes -= bytesStart;
    // The server's last forwarding-delay line of this round.
    std::this_thread::sleep_for(1s);
    std::ifstream log(logFile);
    log.seekg(logStart);
    std::string line, delays = "n/a";
    std::regex pattern("p50 (\\d+) us, p99 (\\d+) us");
    // Each match overwrites the last, so the round's final delay line wins; microseconds are
    // divided by 1000 for ms.
    for (std::smatch match; std::getline(log, line);) {
      if (std::regex_search(line, match, pattern))
        delays = fmt::format("{:.2f}/{:.2f} ms", std::stod(match[1]) / 1000, std::stod(match[2]) / 1000);
    }
    double perViewer = cpuRate / double(viewers.size());
    // Video rate per viewer is bytes × 8 / 1000 / seconds / viewers: 31,250,000 bytes in 10 s over
    // 10 viewers is 2500 kbit/s.
    std::printf("%7zu  %8.3f %%   %11.0f  %11.1f KB   %19s  %13.0f%s\n", viewers.size(), perViewer * 100,
                perViewer > 0 ? 1.0 / perViewer : 0.0, double(rss - idleRss) / double(viewers.size()),
                delays.c_str(), double(bytes) * 8 / 1000 / seconds / double(viewers.size()),
                failed ? fmt::format("  ({} failed to connect)", failed).c_str() : "");
    std::fflush(stdout);
    // Each session is ended by a DELETE to its location, and the 1 s pause lets the server drop
    // them before the next round counts memory.
    for (auto& v : viewers) {
      std::string body;
      httpExchange(kHttpPort, "DELETE", v->location(), "text/plain", "", body);
    }
    viewers.clear();
    std::this_thread::sleep_for(1s);
  }
  // SIGTERM stops the server and waitpid reaps it before the work directory is removed.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::filesystem::remove_all(work);
  return 0;
}
