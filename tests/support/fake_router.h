// The fake home router of fake_router.py, started for one test in the router namespace
// that router_netns.sh made, with the requests it saw read back from its log.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "util/json.h"
#include "util/process.h"

#ifndef FZ_FAKE_ROUTER
#error "FZ_FAKE_ROUTER names tests/support/fake_router.py"
#endif

namespace fz::test {

// Whether this test runs behind the fake router's veth: the one default route leads to
// 192.0.2.1 and the router's namespace is known.
inline bool behindFakeRouter() {
  const char* ns = std::getenv("FIZZMOOT_ROUTER_NS");
  if (!ns || !*ns) return false;
  std::ifstream routes("/proc/net/route");
  std::string line, iface, destination, gateway;
  std::getline(routes, line);
  int defaults = 0;
  bool ours = false;
  while (routes >> iface >> destination >> gateway) {
    std::getline(routes, line);
    if (destination != "00000000") continue;
    ++defaults;
    ours = gateway == "010200C0";
  }
  return defaults == 1 && ours;
}

class FakeRouter {
 public:
  // Flags as fake_router.py takes them ("--pmp", "refuse", ...).
  explicit FakeRouter(const std::vector<std::string>& flags) {
    if (!behindFakeRouter()) std::abort();  // never speak to a real network
    std::vector<std::string> argv = {"nsenter", "-t",      std::getenv("FIZZMOOT_ROUTER_NS"),
                                     "-n",      "python3", FZ_FAKE_ROUTER,
                                     "--log",   log_path()};
    argv.insert(argv.end(), flags.begin(), flags.end());
    ProcessOptions options;
    options.output = Redirect::inherit;
    options.errors = Redirect::inherit;
    options.ownGroup = true;
    process_ = Process::start(argv, options).process;
    waitFor([](const std::vector<Json>& seen) { return !seen.empty(); }, std::chrono::seconds(10));
  }

  bool ready() const { return !requests().empty(); }

  // Every line of the log (the first is the "ready" line), or those of one protocol.
  std::vector<Json> requests(const std::string& proto = "") const {
    std::ifstream in(log_path());
    std::vector<Json> out;
    std::string line;
    while (std::getline(in, line)) {
      Json j = Json::parse(line, nullptr, false);
      if (j.is_discarded()) continue;
      if (proto.empty() || j.value("proto", "") == proto) out.push_back(std::move(j));
    }
    return out;
  }

  // Waits until the log satisfies the condition; false when the time passed first.
  bool waitFor(const std::function<bool(const std::vector<Json>&)>& done,
               std::chrono::milliseconds limit, const std::string& proto = "") const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done(requests(proto))) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::string log_path() const { return dir_ / "router.jsonl"; }

 private:
  TempDir dir_;
  std::unique_ptr<Process> process_;  // killed with its group when the test ends
};

}  // namespace fz::test
