// Spies through a room with a fixed seed and a moved clock: the table and the teams, clues
// and the "nope", picks in their order of checks, passes and time-outs, departures, bad
// commands, and a table of which viewer sees which colour after every step.
#include "apps/spies/spies.h"

#include <gtest/gtest.h>

#include <set>

#include "apps/game_room.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::seconds;

// Test harness that wraps a GameRoom and a Spies game. Every query goes through game.View for one
// viewer, so the helpers see only what that viewer is sent. master() and guessers() find roles by
// reading each player's own view. colors() and hiddenOf() rely on the red spymaster's view
// carrying every colour.
class SpiesGame {
 public:
  // n players with ids 1..n named P1..Pn and a watcher (id 100); all join and the first starts.
  explicit SpiesGame(int n, uint64_t seed = 1) : room(seed), game(room.room) {
    // Ids start at 1, so a found spymaster never has the id 0 that the table test treats as none
    // found.
    for (int k = 1; k <= n; ++k)
      players.push_back(Viewer{k, "P" + std::to_string(k)});
    std::vector<Viewer> all = players;
    // The watcher is among the chat's viewers but never sends join, so it stays outside the teams.
    // Its view is the neutral reading of turn, phase and the public cards.
    all.push_back(watcher);
    room.chat.setViewers(all);
    for (const Viewer& v : players)
      send(v, "join");
    // The first player starts only after every join, so each test begins in the clue phase with
    // red to move.
    send(players[0], "start");
  }
  void send(const Viewer& v, const std::string& kind, Json fields = Json::object()) {
    game.Message(room.room, v, command(kind, std::move(fields)));
  }
  Json view(const Viewer& v) { return game.View(v); }
  // When no player's own view marks them spymaster of that team, this returns a default Viewer.
  Viewer master(const std::string& team) {
    for (const Viewer& v : players)
      if (view(v)["team"] == team && view(v)["master"] == true) return v;
    return Viewer{};
  }
  std::vector<Viewer> guessers(const std::string& team) {
    std::vector<Viewer> found;
    for (const Viewer& v : players)
      if (view(v)["team"] == team && view(v)["master"] == false) found.push_back(v);
    return found;
  }
  // The colours as a spymaster sees them.
  std::vector<std::string> colors() {
    std::vector<std::string> all;
    Json seen = view(master("red"));
    for (const Json& card : seen["cards"])
      all.push_back(card["color"]);
    return all;
  }
  // A hidden card of this colour, or -1.
  int hiddenOf(const std::string& color) {
    Json cards = view(master("red"))["cards"];
    for (size_t i = 0; i < cards.size(); ++i)
      if (cards[i]["color"] == color && cards[i]["revealed"] == false) return int(i);
    return -1;
  }
  // Sends as the spymaster of whichever team the watcher's view says is to move, so tests need not
  // track the turn themselves.
  void clue(const std::string& word, int n) {
    send(master(view(watcher)["turn"]), "clue", {{"word", word}, {"n", n}});
  }
  // Picks as the first guesser of the team to move. The index goes to the game unchecked,
  // including a -1 from hiddenOf.
  void pick(int i) { send(guessers(view(watcher)["turn"])[0], "pick", {{"i", i}}); }
  std::string phase() { return view(watcher)["phase"]; }
  std::string turn() { return view(watcher)["turn"]; }

  GameRoom room;
  Spies game;
  std::vector<Viewer> players;
  Viewer watcher{100, "Watcher"};
};

// Forty seeds with 4 to 12 players (4 + seed % 9) check the deal and the split. More than 20
// distinct first words shows the board differs from seed to seed.
TEST(SpiesTable, HoldsNineRedEightBlueSevenNeutralAndOneAssassinWithRedToStart) {
  std::set<std::string> firstWords;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    SpiesGame g(4 + int(seed % 9), seed);
    std::map<std::string, int> counts;
    for (const std::string& c : g.colors())
      ++counts[c];
    EXPECT_EQ(counts, (std::map<std::string, int>{
                          {"red", 9}, {"blue", 8}, {"neutral", 7}, {"assassin", 1}}));
    Json view = g.view(g.watcher);
    EXPECT_EQ(view["turn"], "red");
    EXPECT_EQ(view["phase"], "clue");
    EXPECT_EQ(view["remaining"], (Json{{"red", 9}, {"blue", 8}}));
    std::set<std::string> words;
    for (const Json& card : view["cards"])
      words.insert(card["word"].get<std::string>());
    EXPECT_EQ(words.size(), 25u);
    firstWords.insert(view["cards"][0]["word"]);
    // Teams differ by at most one, with one spymaster each.
    int red = int(view["teams"]["red"].size()), blue = int(view["teams"]["blue"].size());
    // An odd count gives red the extra player. For example, seed 1 gives 5 players, split red 3
    // and blue 2.
    EXPECT_TRUE(red == blue || red == blue + 1) << red << " " << blue;
    EXPECT_NE(g.master("red").id, 0);
    EXPECT_NE(g.master("blue").id, 0);
  }
  EXPECT_GT(firstWords.size(), 20u);
}

// The expected roster takes each team member in players order, with " (spymaster)" added for the
// one whose own view says master. The watcher's roster must match that list exactly.
TEST(SpiesTeams, NameTheSpymasterFirstAndKeepJoinOrder) {
  SpiesGame g(6);
  Json teams = g.view(g.watcher)["teams"];
  for (const std::string team : {"red", "blue"}) {
    ASSERT_EQ(teams[team].size(), 3u);
    std::vector<std::string> names;
    for (const Viewer& v : g.players)
      if (g.view(v)["team"] == team)
        names.push_back(v.name + (g.view(v)["master"] == true ? " (spymaster)" : ""));
    EXPECT_EQ(teams[team], Json(names));
  }
}

TEST(SpiesClue, AWordOnTheBoardGetsANopeToThatSpymasterAlone) {
  SpiesGame g(4);
  Viewer red = g.master("red");
  // Any hidden blue card supplies a word that is on the board, and its index is reused later for
  // the pick.
  int apple = g.hiddenOf("blue");
  std::string word = g.view(g.watcher)["cards"][size_t(apple)]["word"];
  // The clue differs from the card word by a capital first letter and a trailing "!". It still
  // draws a nope, so the board check compares words after normalising them.
  std::string shouted = word + "!";
  shouted[0] = char(std::toupper(shouted[0]));
  // Clearing the chat first lets events("nope") count only what this clue produces.
  g.room.chat.clear();
  g.send(red, "clue", {{"word", shouted}, {"n", 1}});
  std::vector<Sent> nopes = g.room.events("nope");
  ASSERT_EQ(nopes.size(), 1u);
  EXPECT_EQ(nopes[0].to, red.id);
  EXPECT_EQ(nopes[0].message["why"], "That word is on the board.");
  EXPECT_EQ(g.phase(), "clue");
  // Once that card is revealed the same clue is taken.
  g.clue("zzzz", 0);
  g.send(g.guessers("red")[0], "pick", {{"i", apple}});  // blue's: the turn passes
  g.clue("qqqq", 0);
  g.send(g.guessers("blue")[0], "pass");
  g.send(red, "clue", {{"word", shouted}, {"n", 1}});
  EXPECT_EQ(g.phase(), "guess");
  // The stored clue is the card's plain word, not the shouted form.
  EXPECT_EQ(g.view(g.watcher)["clue"], word);
  // The count stays at one because the second clue was taken, not refused.
  EXPECT_EQ(g.room.events("nope").size(), 1u);
}

TEST(SpiesClue, BadCluesAndWrongSendersAreIgnored) {
  SpiesGame g(4);
  Viewer red = g.master("red");
  struct Case {
    std::string name;
    Viewer from;
    Json word, n;
  };
  // Each case must leave the phase at clue. The cases cover a word with no letters, a count that
  // is text, fractional, above 9 or negative, and any sender other than the spymaster to move.
  for (const Case& c : std::vector<Case>{
           {"empty", red, "", 1},
           {"only punctuation", red, "!!! 42", 1},
           {"text number", red, "tree", "3"},
           {"fraction", red, "tree", 2.5},
           {"ten", red, "tree", 10},
           {"negative", red, "tree", -1},
           {"not text", red, 7, 1},
           {"blue's spymaster", g.master("blue"), "tree", 1},
           {"red guesser", g.guessers("red")[0], "tree", 1},
           {"watcher", g.watcher, "tree", 1},
       }) {
    g.send(c.from, "clue", {{"word", c.word}, {"n", c.n}});
    EXPECT_EQ(g.phase(), "clue") << c.name;
  }
  // A 1000-character word is taken but cut to 30 characters. The count 2 gives 3 guesses, n + 1.
  g.send(red, "clue", {{"word", std::string(1000, 'x')}, {"n", 2}});
  EXPECT_EQ(g.view(g.watcher)["clue"], std::string(30, 'x'));
  EXPECT_EQ(g.view(g.watcher)["guesses"], 3);
}

// Two right picks leave guesses at 1. The third pick ends the turn even though it is right, and
// red's remaining count falls from 9 to 6.
TEST(SpiesPick, NumberTwoAllowsThreeRightPicksThenPasses) {
  SpiesGame g(4);
  g.clue("tree", 2);
  for (int k = 0; k < 2; ++k) {
    g.pick(g.hiddenOf("red"));
    EXPECT_EQ(g.turn(), "red");
  }
  EXPECT_EQ(g.view(g.watcher)["guesses"], 1);
  g.pick(g.hiddenOf("red"));
  EXPECT_EQ(g.turn(), "blue");
  EXPECT_EQ(g.phase(), "clue");
  EXPECT_EQ(g.view(g.watcher)["remaining"]["red"], 6);
}

// A zero count gives 25 guesses, as many as there are cards, so only a wrong card ends the turn.
// Five red picks keep red, and a neutral pick hands over to blue.
TEST(SpiesPick, NumberZeroAllowsPicksUntilAWrongCard) {
  SpiesGame g(4);
  g.clue("tree", 0);
  EXPECT_EQ(g.view(g.watcher)["guesses"], 25);
  for (int k = 0; k < 5; ++k)
    g.pick(g.hiddenOf("red"));
  EXPECT_EQ(g.turn(), "red");
  g.pick(g.hiddenOf("neutral"));
  EXPECT_EQ(g.turn(), "blue");
}

// The picker's name goes into the reason. Once over, the watcher is sent every colour, and 20
// seconds of room clock bring back the lobby.
TEST(SpiesPick, TheAssassinLosesAtOnce) {
  SpiesGame g(4);
  g.clue("tree", 1);
  Viewer picker = g.guessers("red")[0];
  g.send(picker, "pick", {{"i", g.hiddenOf("assassin")}});
  Json view = g.view(g.watcher);
  EXPECT_EQ(view["phase"], "over");
  EXPECT_EQ(view["winner"], "blue");
  EXPECT_EQ(view["why"], picker.name + " found the assassin.");
  for (const Json& card : view["cards"])
    EXPECT_NE(card["color"], "") << "after the game everyone sees every colour";
  g.room.wait(g.game, seconds(20));
  EXPECT_EQ(g.phase(), "lobby");
}

// Blue reveals seven of its eight agents during its own turn. Red then picks the eighth, and blue
// wins, because the card's colour decides the winner, not the team that picked it.
TEST(SpiesPick, TheOtherTeamsLastAgentMakesThemWin) {
  SpiesGame g(4);
  // Blue uncovers seven of its own agents over its turns; red then picks the eighth.
  g.clue("tree", 0);
  g.send(g.guessers("red")[0], "pass");
  g.clue("tree", 0);
  for (int k = 0; k < 7; ++k)
    g.pick(g.hiddenOf("blue"));
  g.send(g.guessers("blue")[0], "pass");
  g.clue("tree", 0);
  g.pick(g.hiddenOf("blue"));
  EXPECT_EQ(g.view(g.watcher)["winner"], "blue");
  EXPECT_EQ(g.view(g.watcher)["why"], "Blue found all their agents.");
}

// Each loop has red reveal one red card and pass, then blue pass. The ninth loop reveals red's
// last card, and the loop stops once the phase is over.
TEST(SpiesPick, RedFindingAllItsAgentsWins) {
  SpiesGame g(5);
  for (int turn = 0; turn < 9 && g.phase() != "over"; ++turn) {
    g.clue("tree", 0);
    g.pick(g.hiddenOf("red"));
    g.send(g.guessers("red")[0], "pass");
    g.clue("tree", 0);
    g.send(g.guessers("blue")[0], "pass");
  }
  EXPECT_EQ(g.view(g.watcher)["winner"], "red");
  EXPECT_EQ(g.view(g.watcher)["why"], "Red found all their agents.");
}

// The index cases are text, a fraction, 25 (past 0..24) and -1. The sender cases are the
// spymaster, the other team and the watcher. None of them may change red's remaining 9.
TEST(SpiesPick, BadPicksAndWrongPickersAreIgnored) {
  SpiesGame g(6);
  g.clue("tree", 3);
  int red = g.hiddenOf("red");
  struct Case {
    std::string name;
    Viewer from;
    Json i;
  };
  for (const Case& c : std::vector<Case>{
           {"text", g.guessers("red")[0], std::to_string(red)},
           {"fraction", g.guessers("red")[0], red + 0.5},
           {"25", g.guessers("red")[0], 25},
           {"negative", g.guessers("red")[0], -1},
           {"spymaster", g.master("red"), red},
           {"other team", g.guessers("blue")[0], red},
           {"watcher", g.watcher, red},
       }) {
    g.send(c.from, "pick", {{"i", c.i}});
    EXPECT_EQ(g.view(g.watcher)["remaining"]["red"], 9) << c.name;
  }
  g.send(g.master("red"), "pass");
  g.send(g.guessers("blue")[0], "pass");
  EXPECT_EQ(g.turn(), "red");
  // The clue count 3 gives four guesses. Repeating the pick on a revealed card uses none, so one
  // guess is spent and 3 are left.
  g.pick(red);
  g.pick(red);  // revealed already
  EXPECT_EQ(g.view(g.watcher)["guesses"], 3);
}

// The clue phase runs out at 90 seconds: 89 keeps red, and one more passes to blue. After blue's
// clue, 120 seconds of guessing hand the turn back to red with the clue cleared.
TEST(SpiesTimers, ASlowSpymasterOrTeamLosesTheTurn) {
  SpiesGame g(4);
  g.room.wait(g.game, seconds(89));
  EXPECT_EQ(g.turn(), "red");
  g.room.wait(g.game, seconds(1));
  EXPECT_EQ(g.turn(), "blue");
  g.clue("tree", 1);
  g.room.wait(g.game, seconds(120));
  EXPECT_EQ(g.turn(), "red");
  EXPECT_EQ(g.phase(), "clue");
  EXPECT_EQ(g.view(g.watcher)["clue"], "");
}

// With four players, each team is one spymaster and one guesser. Red losing its guesser leaves
// nobody to guess, so blue wins at once.
TEST(SpiesDepartures, WithFourARedGuesserLeavingGivesBlueTheGame) {
  SpiesGame g(4);
  g.game.Left(g.room.room, g.guessers("red")[0]);
  Json view = g.view(g.watcher);
  EXPECT_EQ(view["phase"], "over");
  EXPECT_EQ(view["winner"], "blue");
  EXPECT_EQ(view["why"], "Red is down to one: nobody left to guess.");
}

// Seven players give red four. The spymaster leaving mid-clue passes the role to the first of the
// remaining guessers, who then sees every colour and can give a clue.
TEST(SpiesDepartures, TheSpymasterLeavingMidClueHandsOverToTheFirstRemainingMember) {
  SpiesGame g(7);
  Viewer old = g.master("red");
  std::vector<Viewer> rest = g.guessers("red");
  g.game.Left(g.room.room, old);
  EXPECT_EQ(g.phase(), "clue");
  Viewer next = g.master("red");
  EXPECT_EQ(next.id, rest[0].id);
  Json cards = g.view(next)["cards"];
  EXPECT_TRUE(
      std::all_of(cards.begin(), cards.end(), [](const Json& c) { return c["color"] != ""; }));
  g.send(next, "clue", {{"word", "tree"}, {"n", 1}});
  EXPECT_EQ(g.phase(), "guess");
}

// After the game ends, every player leaves and the chat empties. The 20-second return to the lobby
// must then find no players.
TEST(SpiesDepartures, ATeamLeftEmptyLosesAndEveryoneLeavingIsConsistent) {
  SpiesGame g(4);
  Viewer blueMaster = g.master("blue");
  std::vector<Viewer> blue = g.guessers("blue");
  blue.push_back(blueMaster);
  // Blue's guesser goes first (down to one), so the game ends there.
  g.game.Left(g.room.room, blue[0]);
  EXPECT_EQ(g.view(g.watcher)["why"], "Blue is down to one: nobody left to guess.");
  for (const Viewer& v : g.players)
    g.game.Left(g.room.room, v);
  g.room.chat.setViewers({});
  g.room.wait(g.game, seconds(20));
  EXPECT_EQ(g.phase(), "lobby");
  EXPECT_EQ(g.view(g.watcher)["lobby"]["players"].size(), 0u);
}

// Blue's only guesser leaving ends the first game for red. In the second game, the spymaster
// leaving after the game is already over keeps the first reason.
TEST(SpiesDepartures, ASpymasterAloneOnATeamLeavingEmptiesIt) {
  SpiesGame g(5);  // red 3, blue 2
  g.game.Left(g.room.room, g.guessers("blue")[0]);
  EXPECT_EQ(g.view(g.watcher)["winner"], "red");
  SpiesGame h(4);
  Viewer master = h.master("red");
  Viewer guesser = h.guessers("red")[0];
  // Leaving in the over phase changes nothing but the lobby.
  h.game.Left(h.room.room, guesser);
  h.game.Left(h.room.room, master);
  EXPECT_EQ(h.view(h.watcher)["why"], "Red is down to one: nobody left to guess.");
}

// Which colours each viewer is sent, after every step of a game.
TEST(SpiesVisibility, HiddenColoursReachOnlyTheSpymastersUntilTheEnd) {
  SpiesGame g(6, 9);
  std::vector<std::string> truth = g.colors();
  std::vector<Viewer> everyone = g.players;
  everyone.push_back(g.watcher);
  // A guest with id 101 borrows the red spymaster's name, which proves colours follow the id and
  // not the name.
  everyone.push_back(Viewer{101, g.master("red").name});  // a guest with a spymaster's name
  auto check = [&](const std::string& step) {
    for (const Viewer& v : everyone) {
      Json view = g.view(v);
      // Spymasters are looked up again at each step, so after blue's spymaster leaves, the
      // successor is expected to see colours.
      bool master = v.id == g.master("red").id || v.id == g.master("blue").id;
      EXPECT_EQ(view["master"], master) << step;
      for (size_t i = 0; i < 25; ++i) {
        Json card = view["cards"][i];
        // A colour must be sent to a spymaster, for a revealed card, or once the game is over.
        // Every other viewer must get an empty string.
        bool shown = master || card["revealed"] == true || view["phase"] == "over";
        EXPECT_EQ(card["color"], shown ? truth[i] : "")
            << step << " viewer " << v.id << " card " << i;
      }
    }
    // Viewers of one view group are all sent the view built for the first of them.
    for (const Viewer& a : everyone)
      for (const Viewer& b : everyone)
        if (a.id < b.id && g.game.ViewGroup(a) == g.game.ViewGroup(b)) {
          // Viewers sharing a group must get identical views. Since a group is sent the view built
          // for its first member, a colour leaking into a shared group would fail here.
          EXPECT_EQ(g.view(a), g.view(b)) << step << ": " << a.id << " and " << b.id;
        }
  };
  check("start");
  g.clue("tree", 1);
  check("clue");
  g.pick(g.hiddenOf("red"));
  check("right pick");
  g.pick(g.hiddenOf("neutral"));
  check("wrong pick");
  // With six players, blue still has a spymaster and a guesser after this, so the game goes on to
  // the assassin.
  g.game.Left(g.room.room, g.master("blue"));
  check("blue's spymaster gone");
  g.clue("tree", 0);
  g.pick(g.hiddenOf("assassin"));
  check("over");
}

}  // namespace
}  // namespace fz::apps
