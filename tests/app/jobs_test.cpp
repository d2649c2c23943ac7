/*
 * Checks the job queue's bound and close rules, timers that fire once or every period, and a log
 * book that keeps only its newest lines.
 */
#include "app/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app/log_book.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

TEST(JobQueue, RunsInOrderAndHoldsPostersWhileFull) {
  // With room for two, a third post blocks until a take frees a slot, and then returns true.
  JobQueue queue(2);
  std::vector<int> ran;
  queue.post([&] { ran.push_back(1); });
  queue.post([&] { ran.push_back(2); });
  auto third =
      std::async(std::launch::async, [&] { return queue.post([&] { ran.push_back(3); }); });
  EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
  queue.take()();
  EXPECT_TRUE(third.get());
  queue.take()();
  queue.take()();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  queue.post([&] { ran.push_back(4); });
  queue.close();
  EXPECT_FALSE(queue.post([] {}));
  Job last = queue.take();  // jobs posted before the close still run
  ASSERT_TRUE(last);
  last();
  EXPECT_FALSE(queue.take());
  EXPECT_EQ(ran.back(), 4);
}

TEST(Timers, FireOnceAfterTheirDelayAndRepeatEveryPeriod) {
  std::atomic<int> once = 0, repeated = 0;
  {
    Timers timers;
    timers.after(50ms, [&] { ++once; });
    timers.every(20ms, [&] { ++repeated; });
    // A zero period never fires: once ends at 1 from the after timer alone.
    timers.every(0ms, [&] { ++once; });
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_EQ(once, 1);
  EXPECT_GE(repeated, 3);
  int after = repeated;
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(repeated, after);  // nothing fires once the timers are gone
}

TEST(LogBook, KeepsTheLastLinesWithTheTimeOfDay) {
  LogBook book;
  for (size_t i = 1; i <= LogBook::kKept + 1; ++i)
    book.log("line " + std::to_string(i));
  std::string text = book.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(LogBook::kKept) - 1);
  std::string first = text.substr(0, text.find('\n'));
  EXPECT_EQ(first.substr(10), "line 2");
  EXPECT_EQ(first[2], ':');
  EXPECT_EQ(first[5], ':');
  EXPECT_EQ(first.substr(8, 2), "  ");
  EXPECT_EQ(text.substr(text.rfind('\n') + 11), "line 2001");
}

}  // namespace
}  // namespace fz
