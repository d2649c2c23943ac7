// A Tiles game through a room with a fixed seed and a moved clock: the start, plays, swaps,
// passes and time-outs, going out, leavers, and what each viewer is shown.
#include <gtest/gtest.h>

#include "apps/game_room.h"
#include "apps/tiles/tiles.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Builds the tiles of one across word the way the game reads them: row r, one column per letter
// from c. For (7, 6, "CAT") that is C at 6, A at 7 and T at 8, covering the middle square (7, 7).
Json tilesAcross(int r, int c, std::string_view letters) {
  Json list = Json::array();
  for (size_t i = 0; i < letters.size(); ++i)
    list.push_back(Json{{"r", r}, {"c", c + int(i)}, {"l", std::string(1, letters[i])}});
  return list;
}

class TilesGame : public ::testing::Test {
 protected:
  TilesGame() : game_(room_.room) { room_.chat.setViewers({ann_, bob_, cy_, anon_}); }
  Json view(const Viewer& v) { return game_.View(v); }
  void say(const Viewer& v, const std::string& kind, Json fields = Json::object()) {
    game_.Message(room_.room, v, command(kind, std::move(fields)));
  }
  // Ann and Bob join and start; returns the one whose turn it is first, then the other.
  std::pair<Viewer, Viewer> startTwo() {
    say(ann_, "join");
    say(bob_, "join");
    say(bob_, "start");
    // "mine" is true only in the view of the player whose turn it is, so Ann's view alone settles
    // the order.
    bool annFirst = view(ann_)["mine"] == true;
    return annFirst ? std::pair{ann_, bob_} : std::pair{bob_, ann_};
  }
  std::vector<Sent> nopes() const { return room_.events("nope"); }

  const Viewer ann_{1, "Ann"}, bob_{2, "Bob"}, cy_{3, "Cy"}, anon_{4, ""};
  // room_ must stay declared before game_: members are built in declaration order, and game_ is
  // constructed from room_.room.
  GameRoom room_{3};
  Tiles game_;
};

TEST_F(TilesGame, StartsWithRacksOfSevenAndShowsEachOnlyTheirOwn) {
  EXPECT_EQ(view(ann_)["phase"], "lobby");
  EXPECT_FALSE(view(ann_).contains("rack"));
  auto [first, second] = startTwo();
  Json mine = view(first);
  EXPECT_EQ(mine["phase"], "play");
  EXPECT_EQ(mine["rack"].get<std::string>().size(), 7u);
  // Two racks of seven leave 98 - 14 = 84 tiles in the bag.
  EXPECT_EQ(mine["bag"], 98 - 14);
  EXPECT_EQ(mine["turn"], first.name);
  EXPECT_EQ(mine["mine"], true);
  // "left" is the turn clock in seconds; 120 is the full two minutes that the time-out test runs
  // down.
  EXPECT_EQ(mine["left"], 120);
  EXPECT_EQ(mine["values"]["Q"], 10);
  EXPECT_EQ(mine["grid"][7], "...............");
  EXPECT_EQ(mine["premium"][7], "T..d...D...d..T");
  Json theirs = view(second);
  EXPECT_EQ(theirs["mine"], false);
  EXPECT_NE(theirs["rack"], mine["rack"]);
  Json watcher = view(cy_);
  EXPECT_EQ(watcher["rack"], "");
  EXPECT_EQ(watcher["mine"], false);
  // The first player's rack must not appear anywhere in the text sent to a watcher or to an
  // unnamed guest.
  for (const Viewer& v : {cy_, anon_}) {
    std::string shown = view(v).dump();
    EXPECT_EQ(shown.find(mine["rack"].get<std::string>()), std::string::npos);
  }
}

TEST_F(TilesGame, APlayScoresRefillsAndPassesTheTurn) {
  auto [first, second] = startTwo();
  // Fixing the rack makes the play legal: CAT comes from CATXYZQ and leaves XYZQ.
  game_.setRack(first.id, "CATXYZQ");
  say(cy_, "play", {{"tiles", tilesAcross(7, 6, "CAT")}});     // a watcher
  say(second, "play", {{"tiles", tilesAcross(7, 6, "CAT")}});  // out of turn
  EXPECT_EQ(view(first)["grid"][7], "...............");
  room_.room.takeChanged();
  say(first, "play", {{"tiles", tilesAcross(7, 6, "CAT")}});
  EXPECT_TRUE(room_.room.takeChanged());
  Json v = view(first);
  EXPECT_EQ(v["grid"][7], "......CAT......");
  // 10 is the same score the rules test gives CAT laid through the centre.
  EXPECT_EQ(v["last"], first.name + " played CAT for 10.");
  // The kept letters stay in front, and the new tiles are added after them.
  EXPECT_EQ(v["rack"].get<std::string>().substr(0, 4), "XYZQ");
  EXPECT_EQ(v["rack"].get<std::string>().size(), 7u);
  EXPECT_EQ(v["bag"], 98 - 14 - 3);
  EXPECT_EQ(v["turn"], second.name);
  EXPECT_EQ(v["board"][0]["name"], first.name);
  EXPECT_EQ(v["board"][0]["score"], 10);
}

TEST_F(TilesGame, ARefusalAnswersThePlayerAloneAndKeepsTheTurn) {
  auto [first, second] = startTwo();
  game_.setRack(first.id, "CATXYZQ");
  room_.room.takeChanged();
  say(first, "play", {{"tiles", tilesAcross(3, 3, "CAT")}});
  say(first, "play", {{"tiles", tilesAcross(7, 6, "XQZ")}});
  // Eight tiles are more than a rack holds, so the play is never read and no refusal is sent; the
  // fractional row below is dropped the same way.
  say(first, "play", {{"tiles", tilesAcross(7, 0, "CATXYZQA")}});  // eight: dropped silently
  say(first, "play", {{"tiles", Json::array({Json{{"r", 7.5}, {"c", 7}, {"l", "C"}}})}});
  EXPECT_FALSE(room_.room.takeChanged());
  auto refused = nopes();
  // Four bad plays give only two refusals, because the last two never got past reading.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].to, first.id);
  EXPECT_EQ(refused[0].message["why"], "The first word goes through the middle square.");
  EXPECT_EQ(refused[1].message["why"], "XQZ isn't a word.");
  EXPECT_EQ(view(first)["mine"], true);
}

TEST_F(TilesGame, TwoPlayersPassingTwiceEachEndTheGameUnlessAPlayComesBetween) {
  auto [first, second] = startTwo();
  game_.setRack(first.id, "CATXYZQ");
  say(first, "pass");
  EXPECT_EQ(view(cy_)["last"], first.name + " passed.");
  say(second, "pass");
  say(first, "play", {{"tiles", tilesAcross(7, 6, "CAT")}});  // resets the count
  say(second, "pass");
  say(first, "pass");
  say(second, "pass");
  // Passes in a row so far: 1 and 2, back to 0 after the play, then 1, 2 and 3, so the game goes
  // on; the fourth pass, the second for each player, ends it.
  EXPECT_EQ(view(ann_)["phase"], "play");
  say(first, "pass");
  Json v = view(ann_);
  EXPECT_EQ(v["phase"], "over");
  std::string last = v["last"];
  EXPECT_NE(last.find(first.name + " passed. Game over: "), std::string::npos) << last;
  EXPECT_EQ(v["mine"], false);
  // Thirty seconds after the end, the room returns to the lobby.
  room_.wait(game_, seconds(30));
  EXPECT_EQ(view(ann_)["phase"], "lobby");
  EXPECT_EQ(view(ann_)["lobby"]["in"], true) << "players who stayed remain joined";
}

TEST_F(TilesGame, SwapsNeedTheLettersAndABagThatHoldsAsMany) {
  auto [first, second] = startTwo();
  game_.setRack(first.id, "AABCDEF");
  // The letters must be on the rack: ZZ is not, and digits and an emoji are no letters, so all
  // three get the same reason.
  say(first, "swap", {{"letters", "zz"}});
  say(first, "swap", {{"letters", "12"}});
  say(first, "swap", {{"letters", "😀"}});
  ASSERT_EQ(nopes().size(), 3u);
  for (const Sent& s : nopes())
    EXPECT_EQ(s.message["why"], "Can't swap those.");
  // A bag holding one tile cannot swap two, so this adds a fourth refusal.
  game_.setBag({'X'});
  say(first, "swap", {{"letters", "aa"}});
  EXPECT_EQ(nopes().size(), 4u) << "the bag holds one tile";
  game_.setBag({'X', 'Y', 'Z'});
  // Spaces around the letters are ignored and lower case matches, so A and B go and ACDEF is left;
  // the bag of three takes back two and gives two, so it still holds 3.
  say(first, "swap", {{"letters", " ab "}});
  Json v = view(first);
  EXPECT_EQ(v["last"], first.name + " swapped 2 tiles.");
  EXPECT_EQ(v["bag"], 3);
  EXPECT_EQ(v["rack"].get<std::string>().substr(0, 5), "ACDEF");
  EXPECT_EQ(v["turn"], second.name);
  // A swap with no letters is accepted as a turn that changes nothing.
  say(second, "swap");  // nothing: allowed, and a pass
  EXPECT_EQ(view(cy_)["last"], second.name + " swapped 0 tiles.");
}

TEST_F(TilesGame, GoingOutTakesTheOthersRacks) {
  auto [first, second] = startTwo();
  game_.setBag({});
  game_.setRack(first.id, "CAT");
  game_.setRack(second.id, "K");
  say(first, "play", {{"tiles", tilesAcross(7, 6, "CAT")}});
  Json v = view(cy_);
  EXPECT_EQ(v["phase"], "over");
  EXPECT_EQ(v["last"], first.name + " played CAT for 10. Game over: " + first.name + " wins.");
  // The winner gains the 5 of the K left on the other rack, 10 + 5 = 15, and the other player
  // loses it, 0 - 5 = -5.
  EXPECT_EQ(v["board"][0]["score"], 15);
  EXPECT_EQ(v["board"][1]["score"], -5);
}

TEST_F(TilesGame, ATurnRunsOutAfterTwoMinutes) {
  auto [first, second] = startTwo();
  // 119.75 s is a quarter second short of the two-minute turn, so the turn has not moved yet; the
  // next 250 ms reach exactly 120 s.
  room_.wait(game_, milliseconds(119750));
  EXPECT_EQ(view(cy_)["turn"], first.name);
  room_.wait(game_, milliseconds(250));
  EXPECT_EQ(view(cy_)["last"], first.name + " ran out of time.");
  EXPECT_EQ(view(cy_)["turn"], second.name);
}

TEST_F(TilesGame, ALeaversRackGoesBackAndTheLastLeaverEndsTheGame) {
  auto [first, second] = startTwo();
  game_.Left(room_.room, first);
  Json v = view(second);
  EXPECT_EQ(v["turn"], second.name);
  EXPECT_EQ(v["mine"], true);
  // The leaver's seven tiles join the 84 left after dealing, and the turn clock starts again in
  // full for the second player.
  EXPECT_EQ(v["bag"], 98 - 7) << "the leaver's tiles are back in the bag";
  EXPECT_EQ(v["left"], 120);
  game_.Left(room_.room, second);
  v = view(cy_);
  EXPECT_EQ(v["phase"], "over");
  EXPECT_EQ(v["board"], Json::array());
  room_.wait(game_, seconds(30));
  EXPECT_EQ(view(cy_)["phase"], "lobby");
}

TEST_F(TilesGame, UnnamedGuestsCannotJoinAndAFifthPlayerIsRefused) {
  say(anon_, "join");
  EXPECT_EQ(view(anon_)["lobby"]["in"], false);
  for (int64_t id = 1; id <= 5; ++id)
    say({id, "P" + std::to_string(id)}, "join");
  EXPECT_EQ(view(ann_)["lobby"]["players"].size(), 4u);
  // The lobby shows 20 seconds left; waiting them out starts the game with no start command.
  EXPECT_EQ(view(ann_)["lobby"]["left"], 20);
  room_.wait(game_, seconds(20));
  EXPECT_EQ(view(ann_)["phase"], "play");
}

// Viewers of one view group are sent the view built for the first of them, so every two
// viewers a group joins must be shown the same thing, at every step of a game.
TEST_F(TilesGame, ViewersOfOneGroupAreShownTheSameView) {
  // dan is a second watcher and eve a second unnamed guest, so the watchers' group and the unnamed
  // guests' group each have two members to compare.
  const Viewer dan{5, "Dan"}, eve{6, ""};
  const std::vector<Viewer> everyone{ann_, bob_, cy_, anon_, dan, eve};
  auto check = [&](const std::string& step) {
    for (const Viewer& a : everyone)
      for (const Viewer& b : everyone) {
        if (a.id >= b.id || game_.ViewGroup(a) != game_.ViewGroup(b)) continue;
        EXPECT_EQ(view(a), view(b)) << step << ": " << a.name << " and " << b.name;
      }
  };
  check("before anyone joins");
  say(ann_, "join");
  check("one in the lobby");
  auto [first, second] = startTwo();
  check("in play");
  EXPECT_NE(game_.ViewGroup(first), game_.ViewGroup(second));
  EXPECT_EQ(game_.ViewGroup(cy_), game_.ViewGroup(dan));
  EXPECT_EQ(game_.ViewGroup(anon_), game_.ViewGroup(eve));
  game_.Left(room_.room, first);
  check("after a player left");
  game_.Left(room_.room, second);
  check("over");
}

}  // namespace
}  // namespace fz::apps
