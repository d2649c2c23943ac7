// Prints how long a waited operation takes through the job loop, and what publishing
// the view costs with a long queue.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "quiet_shell.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void measure(size_t entries) {
  fz::test::TempDir dir;
  fz::bench::QuietShell shell;
  fz::App app("", fz::AppPaths{dir / "party.sqlite", dir / "old", ""});
  fz::Json queue = fz::Json::array();
  for (size_t i = 0; i < entries; ++i)
    queue.push_back({{"path", dir.write("m/movie." + std::to_string(i) + ".1080p.mkv", "")},
                     {"duration", 5400 + static_cast<double>(i)}});
  app.startup(&shell);
  app.SetSettingsText(fz::Json{{"queue", queue}, {"welcomed", true}}.dump());
  app.GetView();

  std::vector<double> roundTrips;
  for (int i = 0; i < 200; ++i) {
    auto t0 = Clock::now();
    app.GetView();
    roundTrips.push_back(micros(Clock::now() - t0));
  }

  // Each selection change is one job followed by a publish that sends a new view.
  const int jobs = 200;
  int before = shell.views;
  auto t0 = Clock::now();
  for (int i = 0; i < jobs; ++i)
    app.Select(i % 2);
  app.GetView();
  double perPublish = micros(Clock::now() - t0) / jobs;
  std::printf(
      "queue of %4zu: GetView round trip median %8.1f us; job + publish %8.1f us (%d views sent)\n",
      entries, median(roundTrips), perPublish, shell.views - before);
}

}  // namespace

int main() {
  for (size_t n : {0, 10, 1000})
    measure(n);
}
