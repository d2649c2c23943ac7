// Werewolf through a room with a fixed seed and a moved clock: role counts, nights that last
// their full 40 s, dawn and dusk, ties, win checks, departures, bad commands, and a table of
// what every viewer is shown after every step of a game.
#include "apps/werewolf/werewolf.h"

#include <gtest/gtest.h>

#include <set>

#include "apps/game_room.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::seconds;

// Wraps one GameRoom and one Werewolf so a test can send commands, read views and move the clock
// as a named player. The thief has P1's name but its own id, so checks that expect its commands
// ignored and its role empty show that a name alone grants nothing.
class WerewolfGame {
 public:
  // n players with ids 1..n named P1..Pn, a watcher (id 100) and a guest (id 101) who took
  // the first player's name. Everyone joins and the first starts.
  explicit WerewolfGame(int n, uint64_t seed = 1) : room(seed), game(room.room) {
    // Player ids run 1..n in join order, and the helpers below rely on that order.
    for (int k = 1; k <= n; ++k)
      players.push_back(Viewer{k, "P" + std::to_string(k)});
    // The watcher and the thief are in the room's viewer list but never send "join", so they only
    // ever look on.
    std::vector<Viewer> all = players;
    all.push_back(watcher);
    all.push_back(thief);
    room.chat.setViewers(all);
    for (const Viewer& v : players)
      send(v, "join");
    // With fewer than four joined this start is ignored (see the lobby test), so every test that
    // expects night at once builds at least four players.
    send(players[0], "start");
  }
  // Fields default to an empty object; most callers pass a single index as {{"i", k}}.
  void send(const Viewer& v, const std::string& kind, Json fields = Json::object()) {
    game.Message(room.room, v, command(kind, std::move(fields)));
  }
  Json view(const Viewer& v) { return game.View(v); }
  std::string role(const Viewer& v) { return view(v)["role"]; }
  // Scans players in join order, so [0] of the result is the lowest-numbered player with that
  // role; each call rebuilds every view.
  std::vector<Viewer> withRole(const std::string& r) {
    std::vector<Viewer> found;
    for (const Viewer& v : players)
      if (role(v) == r) found.push_back(v);
    return found;
  }
  // The index of the player among the current choices, or -1.
  int choiceOf(const Viewer& v) {
    Json choices = view(watcher)["choices"];
    for (size_t i = 0; i < choices.size(); ++i)
      if (choices[i]["name"] == v.name) return int(i);
    return -1;
  }
  // One past the last listed choice: with four living players this returns 4, the index the day
  // test calls "nobody".
  int nobody() { return int(view(watcher)["choices"].size()); }
  bool alive(const Viewer& v) { return view(v)["alive"] == true; }
  void leave(const Viewer& v) { game.Left(room.room, v); }
  // Runs the clock to the end of the current phase.
  void endPhase(seconds span) { room.wait(game, span); }
  std::string lastNews() { return view(watcher)["news"].back(); }

  // Declared before game so that it is built first, because game's constructor takes room.room.
  GameRoom room;
  Werewolf game;
  std::vector<Viewer> players;
  Viewer watcher{100, "Watcher"};
  Viewer thief{101, "P1"};
};

// The wolf counts in the table equal n/4 rounded down, for example 11 gives 2 and 12 gives 3.
// There is no seer at four players. Villagers are the rest, so eight players give 2 wolves, 1 seer
// and 5 villagers.
TEST(WerewolfRoles, CountsFollowThePlayersAcrossSeeds) {
  struct Case {
    int n, wolves, seers;
    std::string firstNews;
  };
  for (const Case& c : std::vector<Case>{
           {4, 1, 0, "Night falls. There is a wolf among you."},
           {5, 1, 1, "Night falls. There is a wolf among you."},
           {7, 1, 1, "Night falls. There is a wolf among you."},
           {8, 2, 1, "Night falls. There are 2 wolves among you."},
           {11, 2, 1, "Night falls. There are 2 wolves among you."},
           {12, 3, 1, "Night falls. There are 3 wolves among you."},
           {16, 4, 1, "Night falls. There are 4 wolves among you."},
       }) {
    // Collects the lowest-joined wolf's name for each seed; more than two distinct names over 20
    // seeds shows the seed drives the draw.
    std::set<std::string> firstWolves;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      WerewolfGame g(c.n, seed);
      ASSERT_EQ(g.view(g.watcher)["phase"], "night") << c.n;
      EXPECT_EQ(g.withRole("wolf").size(), size_t(c.wolves)) << c.n;
      EXPECT_EQ(g.withRole("seer").size(), size_t(c.seers)) << c.n;
      EXPECT_EQ(g.withRole("villager").size(), size_t(c.n - c.wolves - c.seers)) << c.n;
      // At the start of a game the news holds exactly one line.
      EXPECT_EQ(g.view(g.watcher)["news"], Json::array({c.firstNews}));
      firstWolves.insert(g.withRole("wolf")[0].name);
    }
    EXPECT_GT(firstWolves.size(), 2u) << "roles are drawn, not fixed, for " << c.n;
  }
}

// Three joins are too few, so the start is refused. Then 14 more try to join and only 16 are kept.
// No second start is sent, yet the game is expected to be running after 20 s.
TEST(WerewolfLobby, NeedsFourAndTakesAtMostSixteen) {
  GameRoom room;
  Werewolf game(room.room);
  std::vector<Viewer> all;
  for (int k = 1; k <= 17; ++k)
    all.push_back(Viewer{k, "P" + std::to_string(k)});
  room.chat.setViewers(all);
  for (int k = 0; k < 3; ++k)
    game.Message(room.room, all[size_t(k)], command("join"));
  game.Message(room.room, all[0], command("start"));
  EXPECT_EQ(game.View(all[0])["phase"], "lobby");
  for (int k = 3; k < 17; ++k)
    game.Message(room.room, all[size_t(k)], command("join"));
  EXPECT_EQ(game.View(all[0])["lobby"]["players"].size(), 16u);
  room.wait(game, seconds(20));
  EXPECT_EQ(game.View(all[0])["phase"], "night");
  // The seventeenth viewer was never admitted, so it is dealt no role.
  EXPECT_EQ(game.View(all[16])["role"], "");
}

// The clock is moved 39 s and then 1 s to check that the kill lands exactly at 40 s and not a
// moment before.
TEST(WerewolfNight, ListsEveryLivingPlayerAndLastsItsFullFortySeconds) {
  WerewolfGame g(5);
  Viewer wolf = g.withRole("wolf")[0];
  Viewer seer = g.withRole("seer")[0];
  Json choices = g.view(g.watcher)["choices"];
  ASSERT_EQ(choices.size(), 5u);  // the wolf too: the list gives nothing away
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(choices[i]["name"], g.players[i].name);
  // Villagers only: with five players there is one wolf and one seer, so this victim is never the
  // seer checked at the end.
  Viewer victim = g.withRole("villager")[0];
  g.send(wolf, "kill", {{"i", g.choiceOf(victim)}});
  EXPECT_EQ(g.view(wolf)["choice"], g.choiceOf(victim));
  g.endPhase(seconds(39));
  EXPECT_EQ(g.view(g.watcher)["phase"], "night");
  EXPECT_TRUE(g.alive(victim));
  g.endPhase(seconds(1));
  Json day = g.view(g.watcher);
  EXPECT_EQ(day["phase"], "day");
  EXPECT_EQ(day["day"], 1);
  EXPECT_FALSE(g.alive(victim));
  EXPECT_EQ(g.lastNews(),
            "Day 1: " + victim.name + " was eaten in the night. They were a villager.");
  EXPECT_EQ(day["choices"].size(), 4u);  // the living; the page adds "nobody" as index 4
  EXPECT_TRUE(g.alive(seer));
}

// With eight players there are two wolves, so one wolf can target the other. That kill and a look
// at oneself must leave no choice and no "seeing".
TEST(WerewolfNight, AKillOfAWolfAndALookIntoOneselfAreIgnored) {
  WerewolfGame g(8);
  std::vector<Viewer> wolves = g.withRole("wolf");
  Viewer seer = g.withRole("seer")[0];
  g.send(wolves[0], "kill", {{"i", g.choiceOf(wolves[1])}});
  EXPECT_EQ(g.view(wolves[0])["choice"], -1);
  g.send(seer, "see", {{"i", g.choiceOf(seer)}});
  EXPECT_FALSE(g.view(seer).contains("seeing"));
  // The seer can look into a wolf; the first look stands.
  g.send(seer, "see", {{"i", g.choiceOf(wolves[1])}});
  g.send(seer, "see", {{"i", g.choiceOf(g.withRole("villager")[0])}});
  EXPECT_EQ(g.view(seer)["seeing"], wolves[1].name);
  g.endPhase(seconds(40));
  EXPECT_EQ(g.lastNews(), "Day 1: nobody was eaten.");
  // Nobody died, so the dead-reveal rule adds nothing here: only the player the seer looked into
  // may carry a role.
  Json seersView = g.view(seer);
  for (const Json& p : seersView["players"])
    EXPECT_EQ(p.contains("role"), p["name"] == wolves[1].name) << p.dump();
  Json villagersView = g.view(g.withRole("villager")[0]);
  for (const Json& p : villagersView["players"])
    EXPECT_FALSE(p.contains("role")) << p.dump();
}

// Shows that private night choices go out as per-player sends and do not raise the room-wide
// change flag.
TEST(WerewolfNight, AnAcceptedKillOrLookRefreshesOnlyTheWolvesOrTheSeer) {
  WerewolfGame g(8);
  std::vector<Viewer> wolves = g.withRole("wolf");
  Viewer seer = g.withRole("seer")[0];
  Viewer villager = g.withRole("villager")[0];
  // Called first to drain anything left from joining and starting, so the later false reflects the
  // kill alone.
  g.room.room.takeChanged();
  g.room.chat.clear();
  g.send(wolves[0], "kill", {{"i", g.choiceOf(villager)}});
  EXPECT_FALSE(g.room.room.takeChanged());
  std::set<int64_t> told;
  for (const Sent& s : g.room.chat.sent())
    told.insert(s.to);
  // Both wolves are told, not only the one who chose, and each sees one vote on the villager.
  EXPECT_EQ(told, (std::set<int64_t>{wolves[0].id, wolves[1].id}));
  for (const Sent& s : g.room.chat.sent())
    EXPECT_EQ(s.message["view"]["counts"][size_t(g.choiceOf(villager))], 1);

  g.room.chat.clear();
  g.send(seer, "see", {{"i", g.choiceOf(villager)}});
  EXPECT_FALSE(g.room.room.takeChanged());
  ASSERT_EQ(g.room.chat.sent().size(), 1u);
  EXPECT_EQ(g.room.chat.sent()[0].to, seer.id);
  EXPECT_EQ(g.room.chat.sent()[0].message["view"]["seeing"], villager.name);
}

// Each wolf picks a different villager. Exactly one villager must die each time, and over 16 seeds
// each of the two must be eaten at least once.
TEST(WerewolfNight, TwoWolvesSplitOnTheirVictimEatOneOfThemByChance) {
  std::set<std::string> eaten;
  for (uint64_t seed = 1; seed <= 16; ++seed) {
    WerewolfGame g(8, seed);
    std::vector<Viewer> wolves = g.withRole("wolf");
    std::vector<Viewer> villagers = g.withRole("villager");
    g.send(wolves[0], "kill", {{"i", g.choiceOf(villagers[0])}});
    g.send(wolves[1], "kill", {{"i", g.choiceOf(villagers[1])}});
    g.endPhase(seconds(40));
    int dead = int(!g.alive(villagers[0])) + int(!g.alive(villagers[1]));
    EXPECT_EQ(dead, 1);
    eaten.insert(g.alive(villagers[0]) ? "second" : "first");
  }
  EXPECT_EQ(eaten, (std::set<std::string>{"first", "second"}));
}

// One day's ballots and the expected outcome. When toNobody is set, every ballot goes to the
// nobody slot and each pair's second value is ignored.
struct DuskCase {
  std::string name;
  std::vector<std::pair<int, int>> ballots;  // voter's player index, choice's player index
  bool toNobody;                             // the second of each pair is the nobody choice
  int out;                                   // player index sent away, or -1
};

// gtest prints a failing parameter through this, so a failure shows the case name and not its
// bytes.
void PrintTo(const DuskCase& c, std::ostream* os) {
  *os << c.name;
}

class WerewolfDusk : public ::testing::TestWithParam<DuskCase> {};

// A quiet night first, so all eight are alive when the ballots are cast. The verdict is the
// second-to-last news line, and "Night falls." follows it.
TEST_P(WerewolfDusk, OnlyASingleWinnerIsSentAway) {
  const DuskCase& c = GetParam();
  WerewolfGame g(8);
  g.endPhase(seconds(40));  // nobody eaten
  ASSERT_EQ(g.view(g.watcher)["phase"], "day");
  for (auto [voter, choice] : c.ballots)
    g.send(g.players[size_t(voter)], "exile",
           {{"i", c.toNobody ? g.nobody() : g.choiceOf(g.players[size_t(choice)])}});
  g.endPhase(seconds(90));
  Json news = g.view(g.watcher)["news"];
  if (c.out < 0) {
    EXPECT_EQ(news[news.size() - 2], "The village couldn't agree, and nobody was sent away.");
    for (const Viewer& v : g.players)
      EXPECT_TRUE(g.alive(v));
  } else {
    const Viewer& out = g.players[size_t(c.out)];
    EXPECT_EQ(news[news.size() - 2],
              "The village sent " + out.name + " away. They were a " + g.role(out) + ".");
    EXPECT_FALSE(g.alive(out));
  }
  EXPECT_EQ(news.back(), "Night falls.");
  EXPECT_EQ(g.view(g.watcher)["phase"], "night");
}

// Worked tallies. In "tie" two players get one vote each, so nobody goes. In "lastBallotCounts"
// player 0 moves from 2 to 3, leaving player 3 with two votes and player 2 with none, so 3 goes.
// In "single" one ballot is enough.
INSTANTIATE_TEST_SUITE_P(
    Ballots, WerewolfDusk,
    ::testing::Values(DuskCase{"none", {}, false, -1}, DuskCase{"tie", {{0, 2}, {1, 3}}, false, -1},
                      DuskCase{"nobodyWins", {{0, 0}, {1, 0}}, true, -1},
                      DuskCase{"againstOneselfIgnored", {{2, 2}}, false, -1},
                      DuskCase{"lastBallotCounts", {{0, 2}, {1, 3}, {0, 3}}, false, 3},
                      DuskCase{"single", {{0, 4}}, false, 4}),
    [](const auto& info) { return info.param.name; });

// Four players give one wolf and three villagers. After the night kill it is 1 against 2. The
// wolf's lone day ballot exiles a second villager, leaving 1 against 1, which the test expects to
// end in a wolf win with every role shown.
TEST(WerewolfWin, OneWolfAgainstOneAfterADayWinsAndTheLobbyReopens) {
  WerewolfGame g(4);
  Viewer wolf = g.withRole("wolf")[0];
  std::vector<Viewer> villagers = g.withRole("villager");
  g.send(wolf, "kill", {{"i", g.choiceOf(villagers[0])}});
  g.endPhase(seconds(40));
  EXPECT_EQ(g.view(g.watcher)["phase"], "day");  // 1 wolf, 2 villagers: it goes on
  g.send(wolf, "exile", {{"i", g.choiceOf(villagers[1])}});
  g.endPhase(seconds(90));
  Json over = g.view(villagers[2]);
  EXPECT_EQ(over["phase"], "over");
  EXPECT_EQ(over["winner"], "wolves");
  EXPECT_EQ(over["news"].back(), "The wolves outnumber the village. The wolves win.");
  for (const Json& p : over["players"])
    EXPECT_TRUE(p.contains("role"));
  g.endPhase(seconds(20));
  EXPECT_EQ(g.view(g.watcher)["phase"], "lobby");
  // The dead are still counted: all four joined players are back in the lobby.
  EXPECT_EQ(g.view(g.watcher)["lobby"]["players"].size(), 4u);
}

// With one wolf among five, its departure alone ends the game. Its departure line comes just
// before the win line.
TEST(WerewolfDepartures, TheLastWolfWanderingOffGivesTheVillageTheGame) {
  WerewolfGame g(5);
  Viewer wolf = g.withRole("wolf")[0];
  g.leave(wolf);
  Json news = g.view(g.watcher)["news"];
  EXPECT_EQ(news[news.size() - 2], wolf.name + " wandered off. They were a wolf.");
  EXPECT_EQ(news.back(), "The wolves are gone. The village wins.");
  EXPECT_EQ(g.view(g.watcher)["winner"], "village");
  // The leaver stays on the list, dead, until the game ends; then the lobby drops them.
  EXPECT_EQ(g.view(g.watcher)["players"].size(), 5u);
  // Dropping the wolf from the room's viewers before the lobby reopens makes the lobby hold only
  // the four still present.
  g.room.chat.setViewers({g.players[1], g.players[2], g.players[3], g.players[4]});
  g.endPhase(seconds(20));
  EXPECT_EQ(g.view(g.watcher)["lobby"]["players"].size(), 4u);
}

// The target's own ballot is removed when they leave, and the two ballots against them must not
// win the day, so nobody is exiled.
TEST(WerewolfDepartures, TheDeadLoseTheirBallotAndBallotsForThemCountForNothing) {
  WerewolfGame g(8);
  g.endPhase(seconds(40));
  std::vector<Viewer> villagers = g.withRole("villager");
  Viewer target = villagers[0];
  // Two ballots against the target and one against another; the target wanders off.
  g.send(villagers[1], "exile", {{"i", g.choiceOf(target)}});
  g.send(villagers[2], "exile", {{"i", g.choiceOf(target)}});
  g.send(target, "exile", {{"i", g.choiceOf(villagers[3])}});
  g.leave(target);
  EXPECT_EQ(g.view(g.watcher)["counts"][size_t(g.choiceOf(villagers[3]))], 0);
  // Whether choiceOf now gives the target's old slot or -1, this ballot must not count.
  g.send(villagers[1], "exile", {{"i", g.choiceOf(target)}});  // refused: dead
  g.endPhase(seconds(90));
  Json news = g.view(g.watcher)["news"];
  // The departure is reported once and not repeated at dusk.
  EXPECT_EQ(std::count(news.begin(), news.end(),
                       Json(target.name + " wandered off. They were a villager.")),
            1);
  EXPECT_EQ(news[news.size() - 2], "The village couldn't agree, and nobody was sent away.");
  EXPECT_TRUE(g.alive(villagers[3]));
}

// The victim left before dawn, so dawn reports no kill. Seven remain (two wolves, five others), so
// play goes on into day.
TEST(WerewolfDepartures, TheVictimLeavingBeforeDawnIsNotEatenTwice) {
  WerewolfGame g(8);
  Viewer wolf = g.withRole("wolf")[0];
  Viewer victim = g.withRole("villager")[0];
  g.send(wolf, "kill", {{"i", g.choiceOf(victim)}});
  g.leave(victim);
  g.endPhase(seconds(40));
  EXPECT_EQ(g.lastNews(), "Day 1: nobody was eaten.");
  EXPECT_EQ(g.view(g.watcher)["phase"], "day");
}

// Emptying the viewer list first lets the reopened lobby come back with nobody in it.
TEST(WerewolfDepartures, EveryoneLeavingEndsTheGameAndEmptiesTheLobby) {
  WerewolfGame g(6);
  g.room.chat.setViewers({});
  for (const Viewer& v : g.players)
    g.leave(v);
  EXPECT_EQ(g.view(g.watcher)["phase"], "over");
  g.endPhase(seconds(20));
  EXPECT_EQ(g.view(g.watcher)["phase"], "lobby");
  EXPECT_EQ(g.view(g.watcher)["lobby"]["players"].size(), 0u);
}

// Each bad command is sent in turn during the same night; afterwards the wolves' count on the
// target must still be 0 and the seer must have no look.
TEST(WerewolfCommands, BadOrMisplacedCommandsAreIgnored) {
  WerewolfGame g(8);
  std::vector<Viewer> wolves = g.withRole("wolf");
  Viewer villager = g.withRole("villager")[0];
  // Taken before any death, so the index is valid for every case in the loop.
  int target = g.choiceOf(villager);
  struct Case {
    std::string name;
    Viewer from;
    std::string kind;
    Json i;
  };
  // Cases cover wrong JSON types, out-of-range indices (8 is one past the last of eight choices),
  // wrong roles, outsiders including the name thief, and a command in the wrong phase.
  for (const Case& c : std::vector<Case>{
           {"text index", wolves[0], "kill", "3"},
           {"fraction", wolves[0], "kill", 3.5},
           {"null", wolves[0], "kill", nullptr},
           {"negative", wolves[0], "kill", -1},
           {"past the end", wolves[0], "kill", 8},
           {"huge", wolves[0], "kill", 1e300},
           {"villager kills", villager, "kill", target},
           {"watcher kills", g.watcher, "kill", target},
           {"name thief kills", g.thief, "kill", target},
           {"exile at night", wolves[0], "exile", target},
           {"villager sees", villager, "see", target},
       }) {
    g.send(c.from, c.kind, {{"i", c.i}});
    for (const Viewer& w : wolves)
      EXPECT_EQ(g.view(w)["counts"][size_t(target)], 0) << c.name;
    EXPECT_FALSE(g.view(g.withRole("seer")[0]).contains("seeing")) << c.name;
  }
  // The dead say nothing by day.
  g.send(wolves[0], "kill", {{"i", target}});
  g.endPhase(seconds(40));
  g.send(villager, "exile", {{"i", 0}});
  // The villager was eaten at dawn, so their exile ballot must leave every day count at zero.
  EXPECT_EQ(g.view(g.watcher)["counts"], Json(std::vector<int>(8, 0)));
}

// Sixteen players with nobody acting; each 130 s step is a 40 s night and a 90 s day. Five steps
// write far more than six lines, but only the last six are kept, and the day counter reaches 5.
TEST(WerewolfNews, KeepsTheLatestSixLines) {
  WerewolfGame g(16);
  for (int k = 0; k < 5; ++k)
    g.endPhase(seconds(130));  // quiet nights and days
  Json news = g.view(g.watcher)["news"];
  ASSERT_EQ(news.size(), 6u);
  EXPECT_EQ(news.back(), "Night falls.");
  EXPECT_EQ(g.view(g.watcher)["day"], 5);
}

// Who sees what, checked for every viewer after every step of a scripted game.
class WerewolfVisibility : public ::testing::Test {
 protected:
  // Seed 5 with eight players. The true roles are recorded once, before anyone dies, and check()
  // compares every view against them.
  WerewolfVisibility() : g(8, 5) {
    for (const Viewer& v : g.players)
      truth[v.name] = g.role(v);
  }
  // Checks each viewer's view against the rules. Outsiders have no role. Another player's role
  // shows only if that player is dead, the game is over, both are wolves, or the seer's look has
  // been revealed. Counts show by day, and at night only to wolves. The seer's pending look shows
  // only at night. Non-wolves have no night choice.
  void check(const std::string& step) {
    std::vector<Viewer> everyone = g.players;
    everyone.push_back(g.watcher);
    everyone.push_back(g.thief);
    for (const Viewer& v : everyone) {
      Json view = g.view(v);
      std::string phase = view["phase"];
      // The thief is matched by id, not by name, so it expects an empty role even though truth
      // holds a role under "P1".
      std::string mine = v.id == g.thief.id || v.id == g.watcher.id ? "" : truth[v.name];
      EXPECT_EQ(view["role"], mine) << step << " " << v.id;
      for (const Json& p : view["players"]) {
        std::string name = p["name"];
        bool allowed = p["alive"] == false || phase == "over" ||
                       (mine == "wolf" && truth[name] == "wolf") ||
                       (mine == "seer" && seen.contains(name));
        EXPECT_EQ(p.contains("role"), allowed) << step << " viewer " << v.id << " of " << name;
        if (p.contains("role")) {
          EXPECT_EQ(p["role"], truth[name]);
        }
      }
      bool counts = phase == "day" || (phase == "night" && mine == "wolf");
      EXPECT_EQ(view.contains("counts"), counts) << step << " " << v.id;
      bool seeing = phase == "night" && mine == "seer" && looking;
      EXPECT_EQ(view.contains("seeing"), seeing) << step << " " << v.id;
      if (phase == "night" && mine != "wolf") {
        EXPECT_EQ(view["choice"], -1) << step;
      }
    }
    // Viewers of one view group are all sent the view built for the first of them.
    for (const Viewer& a : everyone)
      for (const Viewer& b : everyone)
        if (a.id < b.id && g.game.ViewGroup(a) == g.game.ViewGroup(b)) {
          EXPECT_EQ(g.view(a), g.view(b)) << step << ": " << a.id << " and " << b.id;
        }
  }

  WerewolfGame g;
  std::map<std::string, std::string> truth;
  // Names whose role the seer has learned; a name is added only after the dawn that reveals the
  // look.
  std::set<std::string> seen;
  // True from the moment the seer's look is accepted until the dawn that resolves it.
  bool looking = false;
};

// Eight players: 2 wolves, 1 seer, 5 villagers. The first night eats villagers[0] and the first
// dusk exiles villagers[2]. Then wolves[1] leaves and the second night eats the seer. With one
// wolf against three villagers, the lone ballot against wolves[0] wins the game for the village.
TEST_F(WerewolfVisibility, EveryViewAfterEveryStepShowsOnlyWhatItsViewerMayKnow) {
  std::vector<Viewer> wolves = g.withRole("wolf");
  Viewer seer = g.withRole("seer")[0];
  std::vector<Viewer> villagers = g.withRole("villager");
  check("start");
  g.send(wolves[0], "kill", {{"i", g.choiceOf(villagers[0])}});
  check("kill");
  g.send(seer, "see", {{"i", g.choiceOf(wolves[0])}});
  looking = true;
  check("see");
  g.endPhase(seconds(40));
  seen.insert(wolves[0].name);
  looking = false;
  check("dawn");
  g.send(villagers[1], "exile", {{"i", g.choiceOf(villagers[2])}});
  check("exile");
  g.endPhase(seconds(90));
  check("dusk");
  g.send(seer, "see", {{"i", g.choiceOf(villagers[3])}});
  looking = true;
  check("second look");
  g.leave(wolves[1]);
  check("a wolf wanders off");
  // wolves[1] has left, so this kill is the only one that night.
  g.send(wolves[0], "kill", {{"i", g.choiceOf(seer)}});
  g.endPhase(seconds(40));
  seen.insert(villagers[3].name);
  looking = false;
  check("the seer eaten");
  g.send(villagers[3], "exile", {{"i", g.choiceOf(wolves[0])}});
  g.endPhase(seconds(90));
  check("over");
  EXPECT_EQ(g.view(g.watcher)["winner"], "village");
}

}  // namespace
}  // namespace fz::apps
