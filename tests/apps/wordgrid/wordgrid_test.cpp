// Word Grid: the dice and the deal, tracing words (the table is shared with the page's tracer
// test), what a round scores, and rounds through a room with a fixed seed and a moved clock.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apps/dictionary.h"
#include "apps/game_room.h"
#include "apps/wordgrid/grid.h"
#include "apps/wordgrid/wordgrid.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::milliseconds;
using wordgrid::Grid;

// Reads and parses the JSON file whose path comes from the FZ_WORDGRID_TRACES macro, again on each
// call.
Json traceTable() {
  std::ifstream file(FZ_WORDGRID_TRACES);
  std::stringstream text;
  text << file.rdbuf();
  return Json::parse(text.str());
}

struct TraceCase {
  std::string name;
  std::string word;
  std::vector<int> path;
};

// Runs when the suite is instantiated, before any test, so the file must be readable at that
// point.
std::vector<TraceCase> traceCases() {
  std::vector<TraceCase> cases;
  Json table = traceTable();
  for (const Json& c : table["cases"])
    cases.push_back({c["name"], c["word"], c["path"].get<std::vector<int>>()});
  return cases;
}

class WordGridTrace : public ::testing::TestWithParam<TraceCase> {};

// Each case's expected path lists cell indices in the order the word is traced; knownGrid treats
// an empty path as "not traceable".
TEST_P(WordGridTrace, FollowsNeighboursInSearchOrder) {
  Grid grid = traceTable()["grid"].get<Grid>();
  EXPECT_EQ(wordgrid::trace(grid, GetParam().word), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Shared, WordGridTrace, ::testing::ValuesIn(traceCases()),
                         [](const auto& info) { return info.param.name; });

// Checks 200 seeds: at least four vowels, each face assigned to its own die, and faces are either
// "qu" or one letter other than a bare "q".
TEST(WordGridDeal, ThrowsEachDieOnceAndShowsAtLeastFourVowels) {
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    Pcg rand(seed, 7);
    Grid grid = wordgrid::deal(rand);
    EXPECT_GE(wordgrid::vowels(grid), 4) << seed;
    // Match the faces to the dice: every die shows exactly one of them.
    std::vector<bool> taken(16, false);
    // Backtracks because a letter can appear on several dice; taking the first free die that fits
    // could leave a later face with no die.
    std::function<bool(int)> match = [&](int at) {
      if (at == 16) return true;
      for (int d = 0; d < 16; ++d) {
        if (taken[d]) continue;
        // Upper-cases the first character, so a "qu" face is looked up as Q on the dice.
        char letter = char(grid[at][0] - 'a' + 'A');
        if (wordgrid::dice()[d].find(letter) == std::string_view::npos) continue;
        taken[d] = true;
        if (match(at + 1)) return true;
        taken[d] = false;
      }
      return false;
    };
    EXPECT_TRUE(match(0)) << seed;
    for (const std::string& face : grid)
      EXPECT_TRUE(face == "qu" || (face.size() == 1 && face != "q")) << face;
  }
}

TEST(WordGridDeal, KeepsTheFiftyFirstThrowWhateverItShows) {
  // A generator that keeps throwing few vowels is rare; the bound is what matters: a deal
  // makes at most 51 throws, each consuming the same number of draws.
  Pcg rand(1, 7), copy(1, 7);
  Grid grid = wordgrid::deal(rand);
  int throws = 0;
  Grid last;
  // Replays the same stopping rule: stop at the first throw with four or more vowels, or at the
  // 51st throw whatever it shows.
  do {
    last = wordgrid::roll(copy);
    ++throws;
  } while (throws < 51 && wordgrid::vowels(last) < 4);
  EXPECT_EQ(grid, last);
}

struct PointsCase {
  std::string word;
  int64_t points;
};

class WordGridPoints : public ::testing::TestWithParam<PointsCase> {};

TEST_P(WordGridPoints, GrowWithLength) {
  EXPECT_EQ(wordgrid::points(GetParam().word), GetParam().points);
}

// Length is counted in letters, so "queen" (five letters) scores 2 even though the "qu" is one
// face. Points go 1, 1, 2, 3, 5, 11, and twelve letters still score 11.
INSTANTIATE_TEST_SUITE_P(Cases, WordGridPoints,
                         ::testing::Values(PointsCase{"cat", 1}, PointsCase{"cats", 1},
                                           PointsCase{"queen", 2}, PointsCase{"queens", 3},
                                           PointsCase{"quieter", 5}, PointsCase{"quarters", 11},
                                           PointsCase{"quarterbacks", 11}),
                         [](const auto& info) { return info.param.word; });

// Ann's words: "cat" is shared and scores 0, "queen" scores 2 and "rats" 1, so 3. Bob's "old"
// gives 1 and Di's "tee" gives 1; Bob comes first because he joined earlier. Cy found nothing and
// comes last with 0.
TEST(WordGridScore, OnlyWordsFoundByOnePlayerAloneScoreBestFirst) {
  auto results = wordgrid::score({{1, "Ann", {"cat", "queen", "rats"}},
                                  {2, "Bob", {"cat", "old"}},
                                  {3, "Cy", {}},
                                  {4, "Di", {"tee"}}});
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].name, "Ann");
  EXPECT_EQ(results[0].score, 3);
  EXPECT_FALSE(results[0].words[0].unique);
  EXPECT_TRUE(results[0].words[1].unique);
  EXPECT_EQ(results[1].name, "Bob") << "equal points keep join order";
  EXPECT_EQ(results[1].score, 1);
  EXPECT_FALSE(results[1].words[0].unique);
  EXPECT_EQ(results[2].name, "Di");
  EXPECT_EQ(results[3].name, "Cy");
  EXPECT_EQ(results[3].score, 0);
}

// A seed whose first grid holds three dictionary words and a traceable non-word.
struct Known {
  uint64_t seed = 0;
  std::vector<std::string> words;
  std::string nonWord;
};

// Tries seeds from 1 upward with no bound and returns the first that qualifies. Candidates count
// as found when they can be traced, so they are assumed to be dictionary words.
Known knownGrid() {
  const char* candidates[] = {"tea", "eat", "ate", "sat", "set", "net", "ten", "tan", "rat",
                              "art", "tar", "ore", "one", "toe", "tie", "sit", "its", "den",
                              "end", "red", "lit", "tin", "nit", "son", "not", "ton", "dot"};
  for (uint64_t seed = 1;; ++seed) {
    Pcg rand(seed, 7);
    Grid grid = wordgrid::deal(rand);
    Known known{seed, {}, grid[0] + grid[1] + grid[2]};
    for (const char* word : candidates)
      if (!wordgrid::trace(grid, word).empty()) known.words.push_back(word);
    if (known.words.size() >= 3 && !IsWord(known.nonWord) && known.nonWord.size() >= 3)
      return known;
  }
}

class WordGridGame : public ::testing::Test {
 protected:
  // known_ is declared before room_, so the seed is chosen before the room that uses it is built.
  WordGridGame() : known_(knownGrid()), room_(known_.seed), game_(room_.room) {
    room_.chat.setViewers({ann_, bob_, anon_});
  }
  Json view(const Viewer& v) { return game_.View(v); }
  void say(const Viewer& v, const Json& word) {
    game_.Message(room_.room, v, command("word", {{"word", word}}));
  }
  // Replies to a word arrive as "said" events; this takes the newest.
  Json lastSaid() { return room_.events("said").back().message; }

  Known known_;
  const Viewer ann_{1, "Ann"}, bob_{2, "Bob"}, anon_{3, ""};
  GameRoom room_;
  WordGrid game_;
};

TEST_F(WordGridGame, OpensWithAGridDealtForThreeMinutes) {
  Json v = view(ann_);
  EXPECT_EQ(v["phase"], "play");
  EXPECT_EQ(v["left"], 180);
  Pcg replay(known_.seed, 7);
  // The room's generator is expected to match Pcg(seed, 7), the same stream knownGrid dealt from.
  EXPECT_EQ(v["grid"], Json(wordgrid::deal(replay)));
  EXPECT_EQ(v["mine"], Json::array());
  EXPECT_EQ(v["counts"], Json::array());
  EXPECT_EQ(v["named"], true);
}

// Shows the normalising and the order of refusals. The word is trimmed, stripped of punctuation
// and lower-cased. Length is checked before repeats, the grid and the dictionary. A non-string
// becomes an empty word and is refused as too short.
TEST_F(WordGridGame, AnswersEveryWordWithItsReasonInOrder) {
  const std::string& word = known_.words[0];
  struct Step {
    Json sent;
    std::string word;
    std::string why;
  } steps[] = {
      {"at", "at", "too short"},
      {" " + word + "!", word, ""},
      {word, word, "got it already"},
      {"zzzz", "zzzz", "not in the grid"},
      {known_.nonWord, known_.nonWord, "not a word"},
      {"Ab", "ab", "too short"},
      {42, "", "too short"},
  };
  for (const Step& step : steps) {
    say(ann_, step.sent);
    EXPECT_EQ(lastSaid()["word"], step.word);
    EXPECT_EQ(lastSaid()["why"], step.why) << step.sent;
  }
  for (const Sent& s : room_.chat.sent())
    EXPECT_EQ(s.to, ann_.id);
  EXPECT_EQ(view(ann_)["mine"], Json({word}));
  // Bob sees only how many words each player has found, not the words.
  EXPECT_EQ(view(bob_)["mine"], Json::array()) << "nobody sees another's words";
  EXPECT_EQ(view(bob_)["counts"], Json::parse(R"([{"name":"Ann","found":1}])"));
}

TEST_F(WordGridGame, IgnoresUnnamedGuestsAndWordsBetweenRounds) {
  say(anon_, known_.words[0]);
  EXPECT_TRUE(room_.chat.sent().empty());
  // 180000 ms is the full three-minute round, so the game is in results when the second word
  // arrives.
  room_.wait(game_, milliseconds(180000));
  EXPECT_EQ(view(ann_)["phase"], "results");
  say(ann_, known_.words[0]);
  EXPECT_TRUE(room_.chat.sent().empty());
}

// Ann's words are the shared first word and the unique second; Bob's are the shared first and the
// unique third. That is one point each, so join order puts Ann first.
TEST_F(WordGridGame, OnlyWordsOnePlayerFoundScoreAndTotalsCarryOver) {
  say(ann_, known_.words[0]);
  say(bob_, known_.words[0]);
  say(ann_, known_.words[1]);
  say(bob_, known_.words[2]);
  // 179750 + 250 = 180000 ms: the round must still be on 250 ms before the end and over exactly at
  // three minutes.
  room_.wait(game_, milliseconds(179750));
  EXPECT_EQ(view(ann_)["phase"], "play");
  room_.wait(game_, milliseconds(250));
  Json v = view(ann_);
  EXPECT_EQ(v["phase"], "results");
  EXPECT_EQ(v["left"], 20);
  ASSERT_EQ(v["results"].size(), 2u);
  EXPECT_EQ(v["results"][0]["name"], "Ann") << "one point each: join order";
  EXPECT_EQ(v["results"][0]["words"],
            Json::parse(R"([{"word":")" + known_.words[0] + R"(","unique":false},{"word":")" +
                        known_.words[1] + R"(","unique":true}])"));
  EXPECT_EQ(v["results"][1]["score"], 1);
  EXPECT_EQ(v["board"][0]["score"], 1);

  // The 20 s results pause ends and a new round starts; per-round results and words are cleared,
  // but the board keeps totals.
  room_.wait(game_, milliseconds(20000));
  v = view(ann_);
  EXPECT_EQ(v["phase"], "play");
  EXPECT_EQ(v["results"], Json::array());
  EXPECT_EQ(v["mine"], Json::array());
  EXPECT_EQ(v["board"][0]["score"], 1) << "totals carry over";
  EXPECT_EQ(v["board"][1]["score"], 1);
}

}  // namespace
}  // namespace fz::apps
