// Room: dots that walk in from the left edge on a guest's first click, follow later clicks,
// ignore bad positions and nameless guests, and go, with whose they were, when the guest leaves.
#include "apps/room/avatars.h"

#include <gtest/gtest.h>

#include <limits>

#include "apps/game_room.h"

namespace fz::apps {
namespace {
using namespace test;

// The chat lists Ann and Bob as viewers. go passes x and y as raw Json so that tests can send
// wrong types.
class RoomTest : public ::testing::Test {
 protected:
  RoomTest() { room_.chat.setViewers({ann_, bob_}); }
  void go(const Viewer& v, Json x, Json y) {
    game_.Message(room_.room, v, command("go", {{"x", x}, {"y", y}}));
  }
  std::vector<Sent> events(const std::string& kind) { return room_.events(kind); }

  Viewer ann_{1, "Ann"}, bob_{2, "Bob"}, nameless_{3, ""};
  GameRoom room_{11};
  AvatarRoom game_;
};

// The first go sends one avatar event with to 0 and a "from" point at x 0, with y between 0.2 and
// 0.8. A later go sends no "from", and (2, -1) is clamped to (1.0, 0.0).
TEST_F(RoomTest, ANewcomerWalksInFromTheLeftAndLaterClicksJustMove) {
  go(ann_, 0.5, 0.5);
  std::vector<Sent> sent = events("avatar");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, 0);
  EXPECT_EQ(sent[0].message["avatar"], (Json{{"id", 1}, {"name", "Ann"}, {"x", 0.5}, {"y", 0.5}}));
  ASSERT_TRUE(sent[0].message.contains("from"));
  EXPECT_EQ(sent[0].message["from"][0], 0);
  double y0 = sent[0].message["from"][1];
  EXPECT_GE(y0, 0.2);
  EXPECT_LE(y0, 0.8);
  go(ann_, 2, -1);
  sent = events("avatar");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[1].message.contains("from"));
  EXPECT_EQ(sent[1].message["avatar"]["x"], 1.0);
  EXPECT_EQ(sent[1].message["avatar"]["y"], 0.0);
  // Moves go out only as events, so the room is not flagged changed.
  EXPECT_FALSE(room_.room.takeChanged()) << "pages walk the dots; views are not resent";
  EXPECT_EQ(game_.View(bob_)["avatars"].size(), 1u);
}

// Across 200 newcomers every entry height stays within 0.2..0.8 and reaches below 0.3 and above
// 0.7.
TEST_F(RoomTest, EntryHeightsSpreadOverTheMiddle) {
  double low = 1, high = 0;
  for (int k = 1; k <= 200; ++k) {
    go(Viewer{k, "G" + std::to_string(k)}, 0.5, 0.5);
    double y0 = events("avatar").back().message["from"][1];
    low = std::min(low, y0);
    high = std::max(high, y0);
  }
  EXPECT_GE(low, 0.2);
  EXPECT_LE(high, 0.8);
  EXPECT_LT(low, 0.3);
  EXPECT_GT(high, 0.7);
}

// A nameless guest and x or y given as a string, NaN, null or an array each make no event and no
// dot.
TEST_F(RoomTest, BadGoesAndNamelessGuestsAreIgnored) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  go(nameless_, 0.5, 0.5);
  go(ann_, "0.5", 0.5);
  go(ann_, nan, 0.5);
  go(ann_, 0.5, nullptr);
  go(ann_, Json::array({1}), 0.5);
  EXPECT_TRUE(events("avatar").empty());
  EXPECT_EQ(game_.View(ann_)["avatars"], Json::array());
}

// The gone event carries the guest's id as who and the room's id as id. A guest with no dot leaves
// silently, and a returning guest gets a "from" again.
TEST_F(RoomTest, ALeavingGuestsDotGoesWithTheirIdAsWho) {
  go(ann_, 0.5, 0.5);
  go(bob_, 0.2, 0.2);
  game_.Left(room_.room, ann_);
  std::vector<Sent> gone = events("gone");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].to, 0);
  EXPECT_EQ(gone[0].message["who"], ann_.id);
  EXPECT_EQ(gone[0].message["id"], room_.room.id());
  EXPECT_EQ(game_.View(bob_)["avatars"].size(), 1u);
  game_.Left(room_.room, nameless_);  // no dot, no event
  EXPECT_EQ(events("gone").size(), 1u);
  // Back again, the guest walks in once more.
  go(ann_, 0.5, 0.5);
  EXPECT_TRUE(events("avatar").back().message.contains("from"));
}

}  // namespace
}  // namespace fz::apps
