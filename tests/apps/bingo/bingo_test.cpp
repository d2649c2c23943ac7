// Bingo: stop words, the subtitle pool, cards and their lines, then games over subtitles
// (seeks, rewinds, a new item) and over the nouns (calls, winners, new cards), through a room
// with a fixed seed, a stand-in movie and a clock the test moves.
#include <gtest/gtest.h>

#include <set>

#include "apps/bingo/bingo.h"
#include "apps/bingo/card.h"
#include "apps/dictionary.h"
#include "apps/game_room.h"
#include "apps/nouns.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::milliseconds;
using std::chrono::seconds;

// `n` distinct nouns that a subtitle pool takes.
std::vector<std::string> eligible(size_t n) {
  // Keeps nouns() in their listed order, applying the pool's own tests: four letters or more, no
  // stop word, known to the dictionary. So every word returned would enter a subtitle pool.
  std::vector<std::string> words;
  for (std::string_view noun : nouns()) {
    if (noun.size() >= 4 && !bingo::isStopWord(noun) && IsWord(noun)) words.emplace_back(noun);
    // Stops as soon as n words are kept; if nouns() runs out first, fewer than n come back and the
    // callers' counts would be off.
    if (words.size() == n) break;
  }
  return words;
}

// One word a line, a line every 5 s from `first`.
std::vector<Line> spokenOneByOne(const std::vector<std::string>& words, double first) {
  std::vector<Line> lines;
  for (size_t i = 0; i < words.size(); ++i)
    lines.push_back({first + 5.0 * double(i), first + 5.0 * double(i) + 2, words[i]});
  return lines;
}

TEST(BingoStopWords, AreTheHundredAndThreeOfTheGame) {
  const char* some[] = {"about", "youre", "hello", "sorry", "wanna", "through"};
  for (const char* word : some)
    EXPECT_TRUE(bingo::isStopWord(word)) << word;
  EXPECT_FALSE(bingo::isStopWord("pizza"));
  EXPECT_FALSE(bingo::isStopWord("About")) << "words reach it normalised";
}

// A named subtitle list, the position from which the pool is read, and the pool expected in order
// of first appearance.
struct PoolCase {
  std::string name;
  std::vector<Line> lines;
  double from;
  std::vector<std::string> pool;
};

class BingoSubtitlePool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(BingoSubtitlePool, TakesNewDictionaryWordsOfFourLettersOrMore) {
  // IsWord is passed as the word test, so each expected pool follows the real dictionary.
  EXPECT_EQ(bingo::subtitlePool(GetParam().lines, GetParam().from, IsWord), GetParam().pool);
}

// Each case isolates one rule. Words are lowercased and split at punctuation and blanks, and a
// repeat in any case counts once. Lines before the position are dropped, so castle at 1 is gone
// when reading from 5. Tags, symbols and digits never yield words.
INSTANTIATE_TEST_SUITE_P(
    Cases, BingoSubtitlePool,
    ::testing::Values(
        PoolCase{"words_in_order",
                 {{1, 2, "Pizza! Lovely pizza, Captain."}},
                 0,
                 {"pizza", "lovely", "captain"}},
        PoolCase{"stop_and_short_words", {{1, 2, "That cat will have"}}, 0, {}},
        PoolCase{
            "spoken_twice_counts_once", {{1, 2, "Rocket"}, {3, 4, "ROCKET rocket"}}, 0, {"rocket"}},
        PoolCase{"only_from_the_position", {{1, 2, "castle"}, {5, 6, "dragon"}}, 5, {"dragon"}},
        PoolCase{"tags_and_no_words", {{1, 2, "<i>Castle</i>"}, {3, 4, "... ♪ ♪ 1234"}}, 0, {}},
        PoolCase{"not_words", {{1, 2, "Zorblax xyzzyq wizard"}}, 0, {"wizard"}},
        PoolCase{"blanks_of_every_kind", {{1, 2, "\tlemon\n\r melon  "}}, 0, {"lemon", "melon"}}),
    [](const auto& info) { return info.param.name; });

TEST(BingoCard, TakesTwentyFourPoolWordsAroundAFreeCentre) {
  Pcg rand(2, 7);
  std::vector<std::string> pool = eligible(40);
  // The seeded Pcg makes the deal repeatable from run to run.
  bingo::Card card = bingo::deal(pool, rand);
  std::set<std::string> words;
  for (int i = 0; i < 25; ++i) {
    // Square 12 is the centre of the 5 by 5 grid in row order: row 2 times 5 plus column 2.
    if (i == 12) continue;
    EXPECT_NE(std::find(pool.begin(), pool.end(), card.words[i]), pool.end());
    words.insert(card.words[i]);
  }
  // Twenty-four distinct words show the deal draws from the pool of 40 without repeats.
  EXPECT_EQ(words.size(), 24u);
  EXPECT_EQ(card.words[12], "");
  // The centre counts as marked even when nothing has been said.
  EXPECT_TRUE(bingo::marked(card, 12, {}));
}

TEST(BingoCard, FindsTheFirstFullLineInCheckingOrder) {
  bingo::Card card;
  for (int i = 0; i < 25; ++i)
    card.words[i] = i == 12 ? "" : "w" + std::to_string(i);
  auto said = [&](std::initializer_list<int> squares) {
    bingo::Said words;
    for (int s : squares)
      words.insert(card.words[s]);
    return words;
  };
  EXPECT_EQ(bingo::firstLine(card, said({0, 1, 2, 3})), -1);
  EXPECT_EQ(bingo::firstLine(card, said({0, 1, 2, 3, 4})), 0);
  // Row 0 and column 0 are both full; the row is checked first, so 0 wins.
  EXPECT_EQ(bingo::firstLine(card, said({0, 5, 10, 15, 20, 1, 2, 3, 4})), 0);
  // Lines are indexed with row r as 2r and column c as 2c + 1, then 10 for the diagonal through 0
  // and 11 for the one through 4. So column 0 is 1, row 2 is 4, column 4 is 9.
  EXPECT_EQ(bingo::firstLine(card, said({0, 5, 10, 15, 20})), 1);
  EXPECT_EQ(bingo::firstLine(card, said({10, 11, 13, 14})), 4) << "the free centre counts";
  EXPECT_EQ(bingo::firstLine(card, said({4, 9, 14, 19, 24})), 9);
  EXPECT_EQ(bingo::firstLine(card, said({0, 6, 18, 24})), 10);
  EXPECT_EQ(bingo::firstLine(card, said({4, 8, 16, 20})), 11);
}

class BingoGame : public ::testing::Test {
 protected:
  // Both viewers are connected before any game opens, so every open deals them a card.
  BingoGame() { room_.chat.setViewers({ann_, bob_}); }
  // The game opens now, dealing from whatever the movie offers.
  Bingo& open() {
    // Each open builds a fresh Bingo, which reads the movie's current lines and position.
    game_ = std::make_unique<Bingo>(room_.room);
    return *game_;
  }
  Json view(const Viewer& v) { return game_->View(v); }
  void tick() { game_->Tick(room_.room, room_.clock.now()); }
  // Each reading moves the clock a quarter second. A jump in position is therefore judged against
  // a short, fixed span of time.
  void at(double position) {
    room_.movie->position = position;
    room_.clock.advance(milliseconds(250));
    tick();
  }
  // Marked squares of a viewer's card.
  int markedCount(const Viewer& v) {
    int n = 0;
    for (const Json& m : view(v)["marked"])
      n += m.get<bool>();
    return n;
  }

  // Bob's name is empty; the winners list shows him as "Someone".
  const Viewer ann_{1, "Ann"}, bob_{2, ""};
  GameRoom room_{5, true};
  std::unique_ptr<Bingo> game_;
};

TEST_F(BingoGame, ThirtyNineSubtitleWordsPlayTheNounsAndFortyPlayTheFilm) {
  room_.movie->now = {"film", "Film", false};
  // Lines start at 100 and the position is 90, so all 39 words still lie ahead and all count
  // toward the pool.
  room_.movie->lines = spokenOneByOne(eligible(39), 100);
  room_.movie->position = 90;
  open();
  EXPECT_EQ(view(ann_)["movie"], false);
  // With too few film words play falls back to nouns, and the first call is 8 seconds away.
  EXPECT_EQ(view(ann_)["next"], 8);
  room_.movie->lines = spokenOneByOne(eligible(40), 100);
  open();
  EXPECT_EQ(view(ann_)["movie"], true);
  // In film mode calls follow the film rather than a timer, so nothing is scheduled.
  EXPECT_EQ(view(ann_)["next"], 0);
  EXPECT_EQ(view(ann_)["card"].size(), 25u);
  EXPECT_EQ(view(bob_)["card"].size(), 25u) << "every connected guest gets a card";
}

TEST_F(BingoGame, CallsSubtitleWordsAsTheFilmReachesThemSkippingSeeksAndRewinds) {
  std::vector<std::string> words = eligible(60);
  room_.movie->now = {"film", "Film", false};
  room_.movie->lines = spokenOneByOne(words, 100);  // word i at 100 + 5i
  room_.movie->position = 90;
  open();
  at(90);  // the first reading only notes the position
  at(99);
  EXPECT_EQ(view(ann_)["recent"], Json::array());
  // Word 0 starts at 100; the reading moved from 99 to 101 across that start, so it is called.
  at(101);
  EXPECT_EQ(view(ann_)["recent"], Json({words[0]}));
  at(106);
  // Recent lists the newest call first.
  EXPECT_EQ(view(ann_)["recent"], Json({words[1], words[0]}));

  at(166);  // a jump of a minute calls nothing
  EXPECT_EQ(view(ann_)["recent"], Json({words[1], words[0]}));
  // From 166 to 171 is an ordinary 5-second step that crosses word 14's start at 170. Words 3 to
  // 13, skipped by the jump, stay uncalled.
  at(171);
  EXPECT_EQ(view(ann_)["recent"], Json({words[14], words[1], words[0]}));

  Json heard = view(ann_)["recent"];
  at(95);   // a rewind only moves the reading point
  at(104);  // word 0 was said already
  EXPECT_EQ(view(ann_)["recent"], heard);
  at(111);  // word 1 too; word 2 is new
  EXPECT_EQ(view(ann_)["recent"], Json({words[2], words[14], words[1], words[0]}));

  room_.movie->position.reset();  // no clock: nothing happens
  room_.clock.advance(milliseconds(250));
  tick();
  // None of the words between 111 and 200 is called, so recent keeps its four entries.
  at(200);
  EXPECT_EQ(view(ann_)["recent"].size(), 4u);
}

TEST_F(BingoGame, ANewItemDealsAgainAtOnce) {
  room_.movie->now = {"film", "Film", false};
  room_.movie->lines = spokenOneByOne(eligible(40), 10);
  open();
  EXPECT_EQ(view(ann_)["movie"], true);
  // Only the item changes. The next tick, with no clock movement, is enough to deal again.
  room_.movie->now = {"other", "Other", false};
  room_.movie->lines.clear();
  tick();
  EXPECT_EQ(room_.events("deal").size(), 1u);
  // The lines were cleared with the item, so the new deal falls back to the nouns.
  EXPECT_EQ(view(ann_)["movie"], false);
}

TEST_F(BingoGame, IdleTicksChangeNothingAndSendNothing) {
  room_.movie->now = {"film", "Film", false};
  room_.movie->lines = spokenOneByOne(eligible(40), 100);
  room_.movie->position = 10;
  open();
  // Clears the changed flag, so the later check sees only what the ticks did.
  room_.room.takeChanged();
  // Forty readings from 10.00 to 10.39, all far before the first word at 100, so nothing can be
  // called.
  for (int i = 0; i < 40; ++i)
    at(10 + 0.01 * i);
  EXPECT_FALSE(room_.room.takeChanged());
  EXPECT_TRUE(room_.chat.sent().empty());
  GameRoom nouns(5);
  Bingo game(nouns.room);
  nouns.room.takeChanged();
  // 7.75 seconds is a quarter second short of the first 8-second noun call.
  nouns.wait(game, milliseconds(7750));
  EXPECT_FALSE(nouns.room.takeChanged());
  EXPECT_TRUE(nouns.chat.sent().empty());
  nouns.wait(game, milliseconds(250));
  EXPECT_TRUE(nouns.room.takeChanged()) << "a call";
}

TEST(BingoNouns, CallsAllFiftyThenDealsTwentySecondsLater) {
  GameRoom room(5);  // nobody is here: no card can win
  Bingo game(room.room);
  std::set<std::string> called;
  for (int call = 1; call <= 50; ++call) {
    // One call every 8 seconds; recent[0] is always the newest call.
    room.wait(game, seconds(8));
    Json recent = game.View({1, "Ann"})["recent"];
    called.insert(recent[0].get<std::string>());
  }
  // Fifty distinct words from fifty calls: no noun is called twice in a game.
  EXPECT_EQ(called.size(), 50u);
  for (const std::string& word : called)
    EXPECT_NE(std::find(nouns().begin(), nouns().end(), word), nouns().end());
  EXPECT_TRUE(room.events("deal").empty());
  room.wait(game, milliseconds(250));
  // Once all fifty are called, a 20-second countdown to a new deal begins and no call is pending.
  EXPECT_EQ(game.View({1, "Ann"})["again"], 20);
  EXPECT_EQ(game.View({1, "Ann"})["next"], 0);
  room.wait(game, milliseconds(19750));
  EXPECT_TRUE(room.events("deal").empty());
  room.wait(game, milliseconds(250));  // twenty seconds after the countdown began
  EXPECT_EQ(room.events("deal").size(), 1u);
  Json fresh = game.View({1, "Ann"});
  EXPECT_EQ(fresh["recent"], Json::array());
  EXPECT_EQ(fresh["winners"], Json::array());
  // The fresh deal clears calls and winners, and the 8-second call timer starts again.
  EXPECT_EQ(fresh["next"], 8);
}

TEST(BingoNouns, TwoCardsCompletedByOneWordBothWin) {
  // Seeds are searched until one call completes Ann's and Bob's cards at the same moment.
  for (uint64_t seed = 1; seed < 2000; ++seed) {
    GameRoom room(seed);
    room.chat.setViewers({{1, "Ann"}, {2, ""}});
    Bingo game(room.room);
    size_t before = 0;
    for (int call = 0; call < 50; ++call) {
      room.clock.advance(seconds(8));
      game.Tick(room.room, room.clock.now());
      size_t wins = room.events("bingo").size();
      // No new win on this call: keep calling.
      if (wins == before) continue;
      if (wins - before == 2) {
        auto bingos = room.events("bingo");
        EXPECT_EQ(bingos[0].to, 0);
        EXPECT_EQ(bingos[0].message["name"], "Ann");
        // Bob's empty name is announced as "Someone".
        EXPECT_EQ(bingos[1].message["name"], "Someone");
        EXPECT_EQ(game.View({1, "Ann"})["winners"], Json({"Ann", "Someone"}));
        EXPECT_EQ(game.View({2, ""})["won"], true);
        EXPECT_EQ(game.View({1, "Ann"})["again"], 20) << "every card has won";
        EXPECT_EQ(game.View({1, "Ann"})["next"], 0);
        return;
      }
      break;  // one card won first: try another seed
    }
  }
  FAIL() << "no seed gave two winners on one word";
}

TEST(BingoNouns, ALateJoinerGetsACardWithTheWordsSaidMarked) {
  GameRoom room(5);  // nobody else: no card wins before Cy comes
  Bingo game(room.room);
  // Twenty calls, 160 seconds. Cy was never connected, so Cy has no card yet.
  room.wait(game, seconds(8 * 20));
  EXPECT_FALSE(game.View({3, "Cy"}).contains("card"));
  room.room.takeChanged();
  // Joining deals Cy a card with the words already called marked, and flags the room as changed.
  game.Joined(room.room, {3, "Cy"});
  EXPECT_TRUE(room.room.takeChanged());
  Json v = game.View({3, "Cy"});
  ASSERT_EQ(v["card"].size(), 25u);
  int marked = 0;
  for (int i = 0; i < 25; ++i)
    marked += v["marked"][i].get<bool>();
  EXPECT_GT(marked, 1) << "twenty of fifty words said: some are on the card";
  Json before = v["card"];
  // A "card" command from a guest who already has one, followed by a second join, leaves that card
  // unchanged.
  game.Message(room.room, {3, "Cy"}, command("card"));
  game.Joined(room.room, {3, "Cy"});
  EXPECT_EQ(game.View({3, "Cy"})["card"], before) << "a guest keeps their card";
  // Viewer 4 never joined and has no name, yet the "card" command alone deals a card.
  game.Message(room.room, {4, ""}, command("card"));
  EXPECT_EQ(game.View({4, ""})["card"].size(), 25u);
}

}  // namespace
}  // namespace fz::apps
