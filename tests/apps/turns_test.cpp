/*
 * Checks the turn order: Set fixes the players with the first to move, Next advances, restarts the
 * turn timer and counts a round each time it wraps past the end, and Remove drops a player,
 * reporting whether it was that player's turn.
 */
#include "apps/turns.h"

#include <gtest/gtest.h>

namespace fz::apps {
namespace {

using std::chrono::seconds;

const TimePoint kNow = TimePoint() + std::chrono::hours(1000);
// The ids are nonzero, so Current() returning 0 can only mean it is nobody's turn.
constexpr int64_t a = 11, b = 22, c = 33;

// Order a, b, c with b's turn.
Turns bsTurn() {
  Turns t;
  t.Set({a, b, c});
  t.Next(seconds(30), kNow);
  return t;
}

TEST(Turns, StartAtTheFirstAndWrapWithARound) {
  Turns t;
  t.Set({a, b, c});
  EXPECT_EQ(t.Current(), a);
  EXPECT_EQ(t.Rounds(), 0);
  EXPECT_EQ(t.Len(), 3);
  t.Next(seconds(30), kNow);
  t.Next(seconds(30), kNow);
  EXPECT_EQ(t.Current(), c);
  EXPECT_EQ(t.Rounds(), 0);
  t.Next(seconds(20), kNow);
  EXPECT_EQ(t.Current(), a);
  EXPECT_EQ(t.Rounds(), 1);
  EXPECT_DOUBLE_EQ(t.timer.Left(kNow), 20) << "each turn sets the deadline";
}

TEST(Turns, RemovingTheCurrentPlayerPassesTheTurnOn) {
  Turns t = bsTurn();
  // b is current, so Remove returns true and leaves the index on a; the following Next goes to c
  // without counting a round, since it did not wrap.
  EXPECT_TRUE(t.Remove(b));
  EXPECT_EQ(t.Current(), a) << "the index stays on who came before";
  t.Next(seconds(30), kNow);
  EXPECT_EQ(t.Current(), c);
  EXPECT_EQ(t.Rounds(), 0);
}

TEST(Turns, RemovingAnEarlierPlayerKeepsTheTurn) {
  Turns t = bsTurn();
  EXPECT_FALSE(t.Remove(a));
  EXPECT_EQ(t.Current(), b);
  t.Next(seconds(30), kNow);
  EXPECT_EQ(t.Current(), c);
}

TEST(Turns, RemovingALaterOrUnknownPlayerKeepsTheTurn) {
  Turns t = bsTurn();
  EXPECT_FALSE(t.Remove(c));
  EXPECT_FALSE(t.Remove(99));
  EXPECT_EQ(t.Current(), b);
  EXPECT_EQ(t.Len(), 2);
  t.Next(seconds(30), kNow);
  EXPECT_EQ(t.Current(), a);
  // With a and b left, Next from b wraps back to a and counts a round.
  EXPECT_EQ(t.Rounds(), 1);
}

TEST(Turns, RemovingTheFirstWhileItIsTheirTurnLeavesNoCurrentUntilNext) {
  Turns t;
  t.Set({a, b, c});
  EXPECT_TRUE(t.Remove(a));
  EXPECT_EQ(t.Current(), 0) << "index -1";
  t.Next(seconds(30), kNow);
  EXPECT_EQ(t.Current(), b);
  EXPECT_EQ(t.Rounds(), 0);
}

TEST(Turns, RemovingTheLastWhileItIsTheirTurnWrapsAtNext) {
  Turns t = bsTurn();
  t.Next(seconds(30), kNow);
  // c is current at the last index; once c is removed, Next wraps to a and counts a round.
  EXPECT_TRUE(t.Remove(c));
  t.Next(seconds(30), kNow);
  EXPECT_EQ(t.Current(), a);
  EXPECT_EQ(t.Rounds(), 1);
}

TEST(Turns, EmptyOrderHasNoCurrent) {
  Turns t;
  t.Set({});
  EXPECT_EQ(t.Current(), 0);
  t.Next(seconds(1), kNow);
  EXPECT_EQ(t.Current(), 0);
  t.Set({a});
  EXPECT_TRUE(t.Remove(a));
  t.Next(seconds(1), kNow);
  EXPECT_EQ(t.Current(), 0);
}

}  // namespace
}  // namespace fz::apps
