// A session's lane: jobs in the order posted, a bounded queue, and a clock that keeps
// ticking through a flood of jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "apps/lane.h"

namespace fz::apps {
namespace {
using namespace std::chrono_literals;

TEST(Lane, RunsJobsInTheOrderPosted) {
  std::vector<int> ran;
  {
    Lane lane(1000, 1h, nullptr);
    for (int i = 0; i < 500; ++i)
      ASSERT_TRUE(lane.post([&ran, i] { ran.push_back(i); }));
    lane.finish();
    lane.join();
    EXPECT_FALSE(lane.post([] {}));
  }
  ASSERT_EQ(ran.size(), 500u);
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(ran[i], i);
}

TEST(Lane, RefusesJobsPastItsLimitButKeepsRoomForUrgentOnes) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  Lane lane(4, 1h, nullptr);
  ASSERT_TRUE(lane.post([released] { released.wait(); }));
  while (lane.pending() > 0)
    std::this_thread::yield();  // the blocker is running
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(lane.post([&] { ++ran; }));
  EXPECT_FALSE(lane.post([&] { ++ran; }));
  EXPECT_TRUE(lane.post([&] { ++ran; }, true));
  release.set_value();
  lane.finish();
  lane.join();
  EXPECT_EQ(ran, 5);
}

TEST(Lane, TicksThroughAFloodOfJobs) {
  std::atomic<int> ticks{0};
  std::atomic<bool> stop{false};
  Lane lane(1000, 5ms, [&] { ++ticks; });
  std::thread flood([&] {  // keeps the queue full
    while (!stop) {
      if (!lane.post([] { std::this_thread::sleep_for(100us); })) std::this_thread::sleep_for(1ms);
    }
  });
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ticks < 5 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  stop = true;
  flood.join();
  EXPECT_GE(ticks, 5);
}

}  // namespace
}  // namespace fz::apps
