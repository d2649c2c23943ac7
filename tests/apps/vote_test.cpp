/*
 * Checks Vote over n choices numbered 0 to n-1: each voter holds one ballot, and a new cast
 * replaces it. A choice may be owned by a voter, who then cannot vote for it. Winners lists every
 * choice with the top count in ascending order, or none when nobody has voted.
 */
#include "apps/vote.h"

#include <gtest/gtest.h>

namespace fz::apps {
namespace {

using Choices = std::vector<int>;

TEST(Vote, TiedChoicesAllWinInAscendingOrder) {
  Vote v(3);
  EXPECT_TRUE(v.Cast(7, 2));
  EXPECT_TRUE(v.Cast(8, 1));
  EXPECT_EQ(v.Winners(), (Choices{1, 2}));
  EXPECT_EQ(v.Counts(), (Choices{0, 1, 1}));
  EXPECT_EQ(v.Count(), 2);
}

TEST(Vote, NoBallotsNoWinners) {
  EXPECT_EQ(Vote(3).Winners(), Choices{});
  EXPECT_EQ(Vote(3).Counts(), (Choices{0, 0, 0}));
  EXPECT_EQ(Vote(0).Winners(), Choices{});
}

TEST(Vote, ANewBallotReplacesTheOld) {
  Vote v(3);
  v.Cast(7, 0);
  v.Cast(8, 0);
  v.Cast(7, 2);
  EXPECT_EQ(v.Choice(7), 2);
  EXPECT_EQ(v.Count(), 2);
  EXPECT_EQ(v.Counts(), (Choices{1, 0, 1}));
  // Voter 7 moved from 0 to 2, so choices 0 and 2 tie at one vote each.
  EXPECT_EQ(v.Winners(), (Choices{0, 2}));
  v.Cast(9, 2);
  EXPECT_EQ(v.Winners(), Choices{2});
}

struct CastCase {
  const char* name;
  int64_t voter;
  int choice;
  bool taken;
};

TEST(Vote, CastRefusesOwnChoicesAndChoicesOutOfRange) {
  const CastCase cases[] = {
      {"someone_elses_choice", 8, 1, true},
      {"own_choice", 7, 1, false},
      {"below_zero", 8, -1, false},
      {"at_n", 8, 3, false},
      {"far_out", 8, 1 << 30, false},
      {"unowned_choice", 7, 0, true},
      {"voter_zero_owns_nothing", 0, 2, true},
  };
  for (const auto& c : cases) {
    Vote v(3);
    v.Own(1, 7);
    // Owner 0 counts as no owner, so voter 0 may still vote for choice 2.
    v.Own(2, 0);
    EXPECT_EQ(v.Cast(c.voter, c.choice), c.taken) << c.name;
    EXPECT_EQ(v.Voted(c.voter), c.taken) << c.name;
    EXPECT_EQ(v.Choice(c.voter), c.taken ? c.choice : -1) << c.name;
  }
}

TEST(Vote, ARefusedBallotKeepsTheOldOne) {
  Vote v(3);
  v.Own(1, 7);
  EXPECT_TRUE(v.Cast(7, 2));
  EXPECT_FALSE(v.Cast(7, 1));
  EXPECT_FALSE(v.Cast(7, 5));
  EXPECT_EQ(v.Choice(7), 2);
}

}  // namespace
}  // namespace fz::apps
