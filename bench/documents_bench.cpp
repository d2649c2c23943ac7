// The shared document under load, with the guest service in this process. Prints:
// doc_mbps for a whole 256 MiB file, for it in 64 KiB ranges over one connection, and for 20
// readers at once, each beside the same figure from nginx on the same file when nginx is
// installed (goal: at least 70% of it); rss_growth_mib while 50 readers fetch a 1 GiB file
// (goal: under 16); turn_ms p50/p99 from a guest's "doc_page" to the "doc" message at each of
// 200 guests (goal: p99 at most 50).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "host/ports.h"
#include "support/guest_socket.h"
#include "support/temp_dir.h"
#include "util/random.h"
#include "web/web.h"

namespace {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using boost::asio::ip::tcp;
// Used both by serveDocument and by every request target: a path of the form /kKey/doc/kToken
// reaches the document registered under kToken.
constexpr const char* kKey = "BenchDocumentsKey_0123";
constexpr const char* kToken = "1700000000000";

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Takes the element at index floor(q·n) of a sorted copy, clamped to the last one; an empty list
// gives 0. For example, 8000 samples with q 0.99 gives index 7920.
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// Reads the resident size in KiB from the VmRSS line; stol skips the spaces after the colon and
// stops at the unit that follows the number. Gives 0 if the line is missing.
long rssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// Reads `target` from 127.0.0.1:port until `stop` is set or, with `once`, the first answer
// ends; a Range of 64 KiB steps when `step` is set. Returns the body bytes read.
uint64_t readFor(uint16_t port, const std::string& target, uint64_t size, bool step, bool once,
                 const std::atomic<bool>& stop) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
  if (ec) {
    std::fprintf(stderr, "connect: %s\n", ec.message().c_str());
    return 0;
  }
  boost::beast::flat_buffer buffer;
  // Each read fills at most this 256 KiB chunk and the bytes are only counted, so a reader's
  // memory stays the same whatever the file size.
  std::vector<char> chunk(1 << 18);
  uint64_t got = 0;
  uint64_t offset = 0;
  while (!stop) {
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    if (step) {
      // For example, with size 100000 the first request is bytes=0-65535 and the next is
      // bytes=65536-99999; offset then wraps to 0, so the ranges cycle over the file.
      uint64_t end = std::min(size, offset + 65536) - 1;
      request.set(http::field::range,
                  "bytes=" + std::to_string(offset) + "-" + std::to_string(end));
      offset = end + 1 >= size ? 0 : end + 1;
    }
    http::write(socket, request, ec);
    if (ec) break;
    http::response_parser<http::buffer_body> parser;
    // Lifts beast's default body limit so that a 256 MiB or 1 GiB answer is not refused.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    http::read_header(socket, buffer, parser, ec);
    if (ec) {
      std::fprintf(stderr, "read_header: %s\n", ec.message().c_str());
      break;
    }
    while (!parser.is_done() && !stop) {
      parser.get().body().data = chunk.data();
      parser.get().body().size = chunk.size();
      // A buffer_body read stops with need_buffer once the chunk is full, and body().size keeps
      // the unused part, so got grows by the chunk size minus what is left.
      http::read(socket, buffer, parser, ec);
      got += chunk.size() - parser.get().body().size;
      if (ec && ec != http::error::need_buffer) {
        std::fprintf(stderr, "read: %s\n", ec.message().c_str());
        return got;
      }
    }
    // With once, the loop ends after one answer. An answer cut off by stop also ends it, because
    // the connection is still in the middle of a body and cannot carry another request.
    if (once || !parser.is_done()) break;
  }
  return got;
}

// MB/s of `readers` readers of `target` for `duration` (a reader of a whole file starts again
// when done).
double throughput(uint16_t port, const std::string& target, uint64_t size, bool step, int readers,
                  std::chrono::seconds duration) {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> total{0};
  std::vector<std::thread> threads;
  auto t0 = Clock::now();
  for (int i = 0; i < readers; ++i)
    threads.emplace_back([&] {
      // readFor runs with once, so every answer opens a fresh connection: after each full 256 MiB
      // file, or after each 64 KiB range in the stepped case.
      while (!stop)
        total += readFor(port, target, size, step, true, stop);
    });
  std::this_thread::sleep_for(duration);
  stop = true;
  for (auto& t : threads)
    t.join();
  // Time is taken after the joins, so it includes waiting for the last reads to stop. MB here
  // means 10^6 bytes.
  return double(total) / 1e6 / seconds(Clock::now() - t0);
}

// nginx serving `folder` on a free port, when it is installed.
struct Nginx {
  pid_t pid = -1;
  uint16_t port = 0;
  Nginx(const std::string& folder, const std::string& work) {
    std::string program;
    for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx"})
      if (access(p, X_OK) == 0) program = p;
    // If neither path can be run, pid stays -1, so running() is false and the destructor does
    // nothing. If both can, the last one checked, /usr/bin/nginx, is used.
    if (program.empty()) return;
    port = uint16_t(fz::freePort());
    std::filesystem::create_directories(work + "/logs");
    std::ofstream(work + "/nginx.conf")
        << "worker_processes 2;\nerror_log " << work << "/logs/error.log;\npid " << work
        << "/nginx.pid;\nevents { worker_connections 1024; }\nhttp {\n access_log off;\n"
        << " sendfile on;\n client_body_temp_path " << work << ";\n proxy_temp_path " << work
        << ";\n fastcgi_temp_path " << work << ";\n uwsgi_temp_path " << work
        << ";\n scgi_temp_path " << work << ";\n server {\n  listen 127.0.0.1:" << port
        << ";\n  root " << folder << ";\n }\n}\n";
    pid = fork();
    if (pid == 0) {
      // -p sets the prefix to work, and "daemon off;" keeps nginx in the foreground, so pid is
      // nginx itself and the destructor can signal and reap it. _exit(127) ends the child if exec
      // fails.
      execl(program.c_str(), program.c_str(), "-p", work.c_str(), "-c",
            (work + "/nginx.conf").c_str(), "-g", "daemon off;", nullptr);
      _exit(127);
    }
    // Waits up to 100 × 20 ms = 2 s for the port to open. The constructor returns either way, and
    // callers check running().
    for (int i = 0; i < 100 && !fz::portOpen(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~Nginx() {
    if (pid > 0) {
      // SIGQUIT asks nginx to stop gracefully; waitpid then reaps the child.
      kill(pid, SIGQUIT);
      waitpid(pid, nullptr, 0);
    }
  }
  bool running() const { return pid > 0 && fz::portOpen(port); }
};

// With httpPort 0 the service picks its own port, which callers read back through web->port().
// turnLatency keeps its page numbers within the 1000 pages set here.
std::unique_ptr<fz::Web> serveDocument(const std::string& path) {
  fz::WebConfig config;
  config.key = kKey;
  config.httpPort = 0;
  config.guestFolder = "";
  auto web = fz::startWeb(std::move(config)).web;
  fz::Document doc;
  doc.Token = kToken;
  doc.Title = "bench";
  doc.Kind = "pdf";
  doc.Path = path;
  doc.Pages = 1000;
  doc.Page = 1;
  web->documents().SetDocument(doc);
  return web;
}

void routeThroughput(const fz::test::TempDir& dir) {
  const uint64_t size = 256ull << 20;
  std::string path = dir / "files/big.pdf";
  std::filesystem::create_directories(dir / "files");
  {
    std::ofstream out(path, std::ios::binary);
    std::string block = fz::randomBytes(1 << 20);
    // size >> 20 is 256, so the file is 256 copies of one random 1 MiB block.
    for (uint64_t i = 0; i < size >> 20; ++i)
      out << block;
  }
  auto web = serveDocument(path);
  Nginx nginx(dir / "files", dir / "nginx");
  const std::string ours = std::string("/") + kKey + "/doc/" + kToken;
  struct Case {
    const char* name;
    bool step;
    int readers;
  };
  // Each case runs 4 s against this service and then 4 s against nginx on /big.pdf. That is the
  // same file, because nginx's root is the files folder.
  for (Case c :
       {Case{"whole", false, 1}, Case{"ranges_64k", true, 1}, Case{"readers_20", false, 20}}) {
    double mine = throughput(web->port(), ours, size, c.step, c.readers, std::chrono::seconds(4));
    if (nginx.running()) {
      double theirs =
          throughput(nginx.port, "/big.pdf", size, c.step, c.readers, std::chrono::seconds(4));
      // When nginx's figure is 0, the ratio prints as 0 rather than dividing by it.
      std::printf("doc_mbps_%s %.0f nginx %.0f ratio %.2f (goal >= 0.70)\n", c.name, mine, theirs,
                  theirs > 0 ? mine / theirs : 0.0);
    } else {
      std::printf("doc_mbps_%s %.0f nginx not installed (goal: >= 70%% of nginx)\n", c.name, mine);
    }
  }
}

void memoryWhileReading(const fz::test::TempDir& dir) {
  std::string path = dir / "huge.pdf";
  std::ofstream(path, std::ios::binary).close();
  // An empty file extended to 1 GiB, so no data is written here and readers receive zero bytes.
  std::filesystem::resize_file(path, 1ull << 30);
  auto web = serveDocument(path);
  const std::string target = std::string("/") + kKey + "/doc/" + kToken;
  // The pause lets the freshly started service settle before the baseline is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  long before = rssKiB();
  std::atomic<bool> stop{false};
  std::atomic<long> peak{before};
  std::vector<std::thread> readers;
  for (int i = 0; i < 50; ++i)
    readers.emplace_back([&] { readFor(web->port(), target, 1ull << 30, false, true, stop); });
  auto until = Clock::now() + std::chrono::seconds(6);
  while (Clock::now() < until) {
    // Sampled every 50 ms, so a brief peak between two samples can be missed.
    peak = std::max(peak.load(), rssKiB());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  for (auto& t : readers)
    t.join();
  // The readers live in this process too: their own buffers (256 KiB each) are counted apart.
  double growth = double(peak - before) / 1024.0;
  // The readers' share is printed beside the growth, not subtracted from it: 50 × 0.25 MiB = 12.5
  // MiB.
  std::printf(
      "rss_growth_mib %.1f while 50 readers fetch 1 GiB, of which %.1f the readers' own "
      "buffers (goal < 16 for the service)\n",
      growth, 50 * 0.25);
}

void turnLatency() {
  constexpr int kGuests = 200;
  constexpr int kTurns = 40;
  fz::test::TempDir dir;
  std::string path = dir.write("t.pdf", "%PDF-1.4");
  auto web = serveDocument(path);
  std::vector<std::unique_ptr<fz::test::GuestSocket>> guests;
  for (int i = 0; i < kGuests; ++i) {
    guests.push_back(std::make_unique<fz::test::GuestSocket>(web->port(), kKey));
    // Waiting for each hello means all 200 guests are connected before the first turn.
    guests.back()->nextOf("hello");
  }
  std::vector<double> samples;
  std::mutex mu;
  int64_t page = 1;
  for (int turn = 0; turn < kTurns; ++turn) {
    // The page runs 2, 3, … 1000 and then back to 2. It never returns to 1, the page set at start,
    // so every turn asks for a different page than the one before.
    page = page == 1000 ? 2 : page + 1;
    std::vector<std::thread> waiters;
    auto t0 = Clock::now();
    // The sender rotates through the guests. It is also one of the 200 waiters, so its own copy of
    // the doc message is timed too.
    guests[turn % kGuests]->send({{"type", "doc_page"}, {"token", kToken}, {"page", page}});
    for (int i = 0; i < kGuests; ++i)
      waiters.emplace_back([&, i, page] {
        for (fz::Json m; !(m = guests[i]->next(std::chrono::milliseconds(5000))).is_null();) {
          if (m.value("type", "") == "doc" && m["doc"]["page"] == page) {
            std::lock_guard lock(mu);
            samples.push_back(seconds(Clock::now() - t0) * 1000);
            return;
          }
        }
      });
    for (auto& t : waiters)
      t.join();
  }
  // The counts show how many of the 200 × 40 = 8000 expected messages arrived; the quantiles cover
  // only those.
  std::printf("turn_ms p50 %.1f p99 %.1f at %d guests, %zu of %d arrived (goal p99 <= 50)\n",
              quantile(samples, 0.5), quantile(samples, 0.99), kGuests, samples.size(),
              kGuests * kTurns);
}

}  // namespace

int main() {
  // With SIGPIPE ignored, a write to a closed connection returns an error instead of ending the
  // process, which matters when readers are cut off mid-answer.
  signal(SIGPIPE, SIG_IGN);
  fz::test::TempDir dir;
  routeThroughput(dir);
  memoryWhileReading(dir);
  turnLatency();
  return 0;
}
