// Round trips between the application and a site process: a Mac call answered by the
// application's checks (frames over a socket pair, as the site makes them), and a tell to a
// real boxed site process. Prints the median and the 99th percentile of each.
//
//   bench_site [calls]   (default 2000)
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "site/box.h"
#include "site/process/hidden_roles.h"
#include "site/process/mac_calls.h"
#include "site/process/rpc.h"
#include "site/process/site_opening.h"
#include "site/sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

void printFigures(const std::string& what, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
  fmt::print("{:<44} median {:8.1f} us   p99 {:8.1f} us   ({} calls)\n", what, at(0.5), at(0.99),
             us.size());
}

template <typename Call>
std::vector<double> timeCalls(int calls, Call call) {
  std::vector<double> us;
  for (int i = 0; i < calls; ++i) {
    auto begin = Clock::now();
    if (!call()) break;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  return us;
}

// Mac.Event calls from a client on one end of a socket pair to the application's checks on
// the other.
void macCalls(int calls) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  fz::MacHooks hooks;
  hooks.log = [](const std::string&) {};
  hooks.docPages = [](int64_t) {};
  fz::MacCalls mac(std::move(hooks));
  std::thread server([&] {
    fz::serveRpc(
        pair[1],
        [&](const std::string& method, const fz::Json& arg) { return mac.handle(method, arg); },
        true);
  });
  {
    fz::RpcClient site(pair[0]);
    fz::Json log = {{"Kind", "log"}, {"Text", "a guest joined"}, {"N", 0}};
    printFigures("Mac.Event (log line), socket pair",
                 timeCalls(calls, [&] { return site.call("Mac.Event", log).error.empty(); }));
  }
  server.join();
  ::close(pair[1]);
}

// Tells to a boxed site process started from this program, as hosting starts it.
void siteTells(int calls) {
  if (!fz::sandboxing()) {
    fmt::print("no Landlock ABI 4: the boxed site is not measured\n");
    return;
  }
  std::string error;
  int listener = fz::listenForGuests(0, error);
  std::string folder = std::filesystem::temp_directory_path() / "fz-bench-site-XXXXXX";
  if (listener < 0 || !::mkdtemp(folder.data())) {
    fmt::print("can't listen or make a folder: {}\n", error);
    return;
  }
  fz::SiteOpening opening;
  opening.program = fz::ownExecutable();
  opening.listener = listener;
  opening.tmp = folder;
  opening.key = "BenchKey_0123456789abcd";
  auto begin = Clock::now();
  std::shared_ptr<fz::SiteProc> site = fz::openSite(std::move(opening), error);
  double startMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  if (!site) {
    fmt::print("the site did not start: {}\n", error);
  } else {
    fmt::print("{:<44} {:8.1f} ms\n", "boxed site started and serving", startMs);
    printFigures("Site.Tell (position), boxed site process",
                 timeCalls(calls, [&] { return site->tell(fz::positionTell("t", 12.5)).empty(); }));
    site->stop();
  }
  ::close(listener);
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> code = fz::runHiddenRole(argc, argv)) return *code;
  int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  macCalls(calls);
  siteTells(calls);
  return 0;
}
