// Start time of a boxed program against the same program unboxed: prints the median of
// each over N runs and the difference.
//
//   bench_box [runs] [program] [arguments...]   (default: 30 runs of "ffmpeg -version")
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "site/profiles.h"
#include "site/sandbox.h"
#include "util/process.h"

namespace {

using Clock = std::chrono::steady_clock;

double medianMs(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  size_t mid = samples.size() / 2;
  return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

// Runs the command to its end and returns its wall time in milliseconds, or -1 on failure.
double timeRun(const std::vector<std::string>& argv) {
  auto begin = Clock::now();
  fz::Collected run = fz::runCollected(argv, std::chrono::seconds(30));
  if (!run.status.success()) {
    fmt::print(stderr, "{} failed: {}{}\n", argv[0], run.error, run.output);
    return -1;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  std::string program = argc > 2 ? argv[2] : "/usr/bin/ffmpeg";
  std::vector<std::string> args;
  for (int i = 3; i < argc; ++i)
    args.push_back(argv[i]);
  if (argc <= 2) args = {"-hide_banner", "-version"};
  if (runs < 1) runs = 1;
  if (fz::landlockAbi() < fz::kLandlockAbiNeeded) {
    fmt::print("the kernel offers Landlock ABI {}; the box needs {}\n", fz::landlockAbi(),
               fz::kLandlockAbiNeeded);
    return 1;
  }
  fz::Box box = fz::ffmpegBox(program, {}, args);
  box.startThrough(FZ_BOX_RUNNER);
  std::vector<std::string> plain{box.bin()};
  plain.insert(plain.end(), args.begin(), args.end());
  std::vector<std::string> boxed = box.boxedArgv(args);

  std::vector<double> plainMs, boxedMs;
  for (int i = 0; i < runs; ++i) {  // interleaved, so that both see the same machine load
    double a = timeRun(plain), b = timeRun(boxed);
    if (a < 0 || b < 0) return 1;
    plainMs.push_back(a);
    boxedMs.push_back(b);
  }
  double unboxed = medianMs(plainMs), inBox = medianMs(boxedMs);
  fmt::print("{} runs of {}{}{}\n", runs, program, args.empty() ? "" : " ", fmt::join(args, " "));
  fmt::print("unboxed median  {:8.2f} ms\n", unboxed);
  fmt::print("boxed median    {:8.2f} ms\n", inBox);
  fmt::print("extra start     {:8.2f} ms\n", inBox - unboxed);
  return 0;
}
