// The line in front of the frame grabber: one grab at a time, four waiting, the rest turned
// away at once, and a closed line turns everyone away.
#include "web/grab_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace fz {
namespace {

using namespace std::chrono_literals;

TEST(GrabLine, GrabsOneAtATimeWithFourWaitingAndTurnsTheSixthAway) {
  GrabLine line;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running{0}, most{0}, started{0};
  auto grab = [&] {
    int now = ++running;
    most = std::max(most.load(), now);
    ++started;
    released.wait();
    --running;
    return apps::Movie::Frame{"png", {}, ""};
  };
  std::vector<std::future<apps::Movie::Frame>> grabs;
  grabs.push_back(std::async(std::launch::async, [&] { return line.run(grab); }));
  while (started == 0)
    std::this_thread::sleep_for(1ms);
  for (int i = 0; i < 4; ++i)
    grabs.push_back(std::async(std::launch::async, [&] { return line.run(grab); }));
  while (line.waiting() < 4)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(line.run(grab).error, "no frame: busy");
  release.set_value();
  for (auto& g : grabs)
    EXPECT_EQ(g.get().png, "png");
  EXPECT_EQ(most, 1);
  EXPECT_EQ(started, 5);
  EXPECT_EQ(line.run(grab).png, "png");  // free again
}

TEST(GrabLine, AClosedLineTurnsEveryoneAway) {
  GrabLine line;
  line.close();
  int grabs = 0;
  auto frame = line.run([&] {
    ++grabs;
    return apps::Movie::Frame{};
  });
  EXPECT_EQ(frame.error, "no frame: the party is over");
  EXPECT_EQ(grabs, 0);
}

}  // namespace
}  // namespace fz
