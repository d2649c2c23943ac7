/*
 * Tests Players, a join-ordered roster of named viewers. Add refuses an empty name, and for an id
 * already present it refreshes the name in place, keeping the score and position. Lookups go by
 * id, and Name gives "?" for an unknown id. Board returns a score-sorted copy, and toJson writes
 * id, name and score.
 */
#include "apps/players.h"

#include <gtest/gtest.h>

namespace fz::apps {
namespace {

TEST(Players, AddAppendsNamedViewersOnceAndRefreshesNames) {
  Players players;
  EXPECT_EQ(players.Add(Viewer{5, ""}), nullptr) << "no name, no player";
  Player* ann = players.Add(Viewer{5, "Ann"});
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->Score, 0);
  ann->Score = 7;
  players.Add(Viewer{3, "Bob"});
  // Re-adding id 5 after Bob returns the same pointer, with the new name and the old score of 7.
  Player* again = players.Add(Viewer{5, "Annie"});
  EXPECT_EQ(again, ann) << "the same player, still where it was";
  EXPECT_EQ(again->Name, "Annie");
  EXPECT_EQ(again->Score, 7);
  EXPECT_EQ(players.Len(), 2);
  EXPECT_EQ(players.IDs(), (std::vector<int64_t>{5, 3}));
  ASSERT_EQ(players.List().size(), 2u);
  EXPECT_EQ(players.List()[1]->Name, "Bob");
}

TEST(Players, GetHasNameAndRemove) {
  Players players;
  players.Add(Viewer{1, "Ann"});
  players.Add(Viewer{2, "Bob"});
  EXPECT_TRUE(players.Has(2));
  EXPECT_FALSE(players.Has(9));
  EXPECT_EQ(players.Get(9), nullptr);
  EXPECT_EQ(players.Name(2), "Bob");
  EXPECT_EQ(players.Name(9), "?");
  EXPECT_TRUE(players.Remove(1));
  EXPECT_FALSE(players.Remove(1));
  EXPECT_EQ(players.Name(1), "?");
  EXPECT_EQ(players.IDs(), (std::vector<int64_t>{2}));
}

TEST(Players, BoardSortsByScoreAndKeepsJoinOrderOnTies) {
  Players players;
  const struct {
    int64_t id;
    const char* name;
    int64_t score;
  } joined[] = {{1, "Ann", 3}, {2, "Bob", 5}, {3, "Cy", 3}, {4, "Di", -2}, {5, "Ed", 5}};
  for (const auto& j : joined)
    players.Add(Viewer{j.id, j.name})->Score = j.score;
  std::vector<int64_t> order;
  for (const Player& p : players.Board())
    order.push_back(p.ID);
  EXPECT_EQ(order, (std::vector<int64_t>{2, 5, 1, 3, 4}));
  EXPECT_EQ(players.IDs(), (std::vector<int64_t>{1, 2, 3, 4, 5})) << "the list keeps join order";

  players.Board()[0].Score = 100;
  EXPECT_EQ(players.Get(2)->Score, 5) << "the board is a copy";
}

TEST(Players, JsonHasIdNameAndScore) {
  Player p{4, "Ann <b>", -3};
  // The name passes through with its markup as is.
  EXPECT_EQ(toJson(p), (Json{{"id", 4}, {"name", "Ann <b>"}, {"score", -3}}));
  EXPECT_EQ(toJson(std::vector<Player>{}), Json::array());
}

}  // namespace
}  // namespace fz::apps
