/*
 * Checks the timer's contract: Set aims it at now plus a duration, Done turns true exactly at that
 * deadline, Left gives the seconds remaining but never less than zero, Clear stops it, and Hurry
 * only ever shortens a running timer or starts a stopped one.
 */
#include "apps/timer.h"

#include <gtest/gtest.h>

namespace fz::apps {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const TimePoint kNow = TimePoint() + std::chrono::hours(1000);

TEST(Timer, RunsFromSetUntilItsDeadline) {
  Timer t;
  EXPECT_FALSE(t.Running());
  // A timer that was never set is not done and has 0 seconds left.
  EXPECT_FALSE(t.Done(kNow));
  EXPECT_EQ(t.Left(kNow), 0);

  t.Set(seconds(10), kNow);
  EXPECT_TRUE(t.Running());
  EXPECT_FALSE(t.Done(kNow + milliseconds(9999)));
  EXPECT_TRUE(t.Done(kNow + seconds(10)));
  EXPECT_TRUE(t.Done(kNow + seconds(11)));
  // 10 s set and 2.5 s gone leave 7.5.
  EXPECT_DOUBLE_EQ(t.Left(kNow + milliseconds(2500)), 7.5);
  EXPECT_EQ(t.Left(kNow + seconds(30)), 0) << "never below 0";

  t.Clear();
  EXPECT_FALSE(t.Running());
  EXPECT_FALSE(t.Done(kNow + seconds(30)));
}

struct HurryCase {
  const char* name;
  bool running;
  seconds left;  // when running
  seconds hurry;
  double after;  // seconds left afterwards
};

TEST(Timer, HurryOnlyShortens) {
  const HurryCase cases[] = {
      {"thirty_left_hurried_to_five", true, seconds(30), seconds(5), 5},
      {"three_left_unchanged", true, seconds(3), seconds(5), 3},
      {"exactly_five_left_unchanged", true, seconds(5), seconds(5), 5},
      {"stopped_timer_is_set", false, seconds(0), seconds(5), 5},
  };
  for (const auto& c : cases) {
    Timer t;
    if (c.running) t.Set(c.left, kNow);
    t.Hurry(c.hurry, kNow);
    EXPECT_TRUE(t.Running()) << c.name;
    EXPECT_DOUBLE_EQ(t.Left(kNow), c.after) << c.name;
  }
}

}  // namespace
}  // namespace fz::apps
