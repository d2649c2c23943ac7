// Anagrams: the word and its jumble, what counts as solving it, and rounds through a room
// with a fixed seed and a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "apps/anagram/anagram.h"
#include "apps/anagram/jumble.h"
#include "apps/dictionary.h"
#include "apps/game_room.h"
#include "apps/nouns.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::milliseconds;

// Compares letters as multisets: "lemon" and "melon" both sort to "elmno".
std::string sorted(std::string text) {
  std::sort(text.begin(), text.end());
  return text;
}

TEST(AnagramWord, IsANounOfFiveToEightLetters) {
  // A fixed seed and stream make the 200 picks the same on each run.
  Pcg rand(3, 7);
  const auto& list = nouns();
  for (int i = 0; i < 200; ++i) {
    std::string word = anagram::pickWord(rand);
    EXPECT_GE(word.size(), 5u);
    EXPECT_LE(word.size(), 8u);
    EXPECT_NE(std::find(list.begin(), list.end(), word), list.end()) << word;
  }
}

TEST(AnagramJumble, NeverShowsTheWordOrAnotherWordWhileShufflesRemain) {
  Pcg rand(5, 7);
  for (std::string_view word : {"lemon", "melon", "pirate", "garden", "earth", "heart"}) {
    // Each jumble keeps the word's letters but is neither the word nor any dictionary word.
    std::string shown = anagram::jumble(word, rand, IsWord);
    EXPECT_EQ(sorted(shown), sorted(std::string(word)));
    EXPECT_NE(shown, word);
    EXPECT_FALSE(IsWord(shown)) << shown;
  }
}

TEST(AnagramJumble, GivesUpAfterAHundredShuffles) {
  Pcg rand(5, 7);
  int asked = 0;
  // Accepts every arrangement as a word, so jumble never finds an acceptable shuffle, and counts
  // each lookup it makes.
  auto everything = [&](std::string_view) { return ++asked, true; };
  std::string shown = anagram::jumble("lemon", rand, everything);
  EXPECT_EQ(sorted(shown), sorted("lemon"));
  // A hundred shuffles: each arrangement but the last is looked up; the last one stands.
  EXPECT_EQ(asked, 99);
  // A word whose letters are all the same can only ever show itself.
  EXPECT_EQ(anagram::jumble("aaaaa", rand, IsWord), "aaaaa");
}

struct SolveCase {
  std::string name;
  std::string guess;
  std::string word;
  bool right;
};

class AnagramSolves : public ::testing::TestWithParam<SolveCase> {};

TEST_P(AnagramSolves, TheWordOrAnyDictionaryWordOfItsLetters) {
  const SolveCase& c = GetParam();
  EXPECT_EQ(anagram::solves(c.guess, c.word, IsWord), c.right);
}

// Each case's name becomes the name of its test.
INSTANTIATE_TEST_SUITE_P(Cases, AnagramSolves,
                         ::testing::Values(SolveCase{"the_word", "lemon", "lemon", true},
                                           SolveCase{"melon_for_lemon", "melon", "lemon", true},
                                           SolveCase{"heart_for_earth", "heart", "earth", true},
                                           SolveCase{"same_letters_not_a_word", "nomel", "lemon",
                                                     false},
                                           SolveCase{"other_letters", "lemons", "lemon", false},
                                           SolveCase{"one_letter_off", "lemen", "lemon", false},
                                           SolveCase{"empty", "", "lemon", false}),
                         [](const auto& info) { return info.param.name; });

// The first seed whose opening word is `word`.
uint64_t seedFor(std::string_view word) {
  // Tries seeds 1, 2, 3 and on in order, with stream 7 as the fixture uses, and returns the first
  // whose first pick matches.
  for (uint64_t seed = 1;; ++seed) {
    Pcg rand(seed, 7);
    if (anagram::pickWord(rand) == word) return seed;
  }
}

class AnagramGame : public ::testing::Test {
 protected:
  // The default seed makes "lemon" the first word, so tests can name the answer.
  explicit AnagramGame(uint64_t seed = seedFor("lemon")) : room_(seed), game_(room_.room) {
    // anon_ has an empty name, which makes it an unnamed guest.
    room_.chat.setViewers({ann_, bob_, anon_});
  }
  Json view(const Viewer& v) { return game_.View(v); }
  void guess(const Viewer& v, const Json& text) {
    game_.Message(room_.room, v, command("guess", {{"guess", text}}));
  }

  const Viewer ann_{1, "Ann"}, bob_{2, "Bob"}, anon_{3, ""};
  GameRoom room_;
  Anagram game_;
};

TEST_F(AnagramGame, OpensWithAJumbleAndNoAnswerShowing) {
  Json v = view(ann_);
  EXPECT_EQ(v["phase"], "guess");
  EXPECT_EQ(sorted(v["letters"]), sorted("lemon"));
  EXPECT_NE(v["letters"], "lemon");
  EXPECT_NE(v["letters"], "melon");
  EXPECT_EQ(v["answer"], "");
  EXPECT_EQ(v["winner"], "");
  EXPECT_EQ(v["left"], 40);
  EXPECT_EQ(v["named"], true);
  EXPECT_EQ(view(anon_)["named"], false);
  EXPECT_EQ(v["board"], Json::array());
  // The dump holds no "lemon" at all, so the view does not reveal the answer during the guess
  // phase.
  EXPECT_EQ(v.dump().find("lemon"), std::string::npos);
}

TEST_F(AnagramGame, AWrongGuessAnswersTheSenderAlone) {
  // Clears the changed flag first, so the check below sees only what the guess did.
  room_.room.takeChanged();
  // The guess is trimmed, lowercased and stripped of punctuation before it is judged, so the reply
  // quotes "nomel".
  guess(ann_, "  Nomel! ");
  auto wrong = room_.events("wrong");
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0].to, ann_.id);
  EXPECT_EQ(wrong[0].message["guess"], "nomel");
  EXPECT_FALSE(room_.room.takeChanged());
  EXPECT_EQ(view(ann_)["board"], Json::array()) << "a wrong guess makes nobody a player";
}

TEST_F(AnagramGame, IgnoresUnnamedGuestsAndMalformedGuesses) {
  guess(anon_, "lemon");
  guess(ann_, 42);
  game_.Message(room_.room, ann_, command("guess"));
  game_.Message(room_.room, ann_, command("word", {{"guess", "lemon"}}));
  EXPECT_EQ(view(ann_)["phase"], "guess");
  // Of Ann's three messages, two draw a wrong reply, and Anon receives nothing, since every
  // message sent goes to Ann.
  EXPECT_EQ(room_.events("wrong").size(), 2u) << "a non-text guess reads as empty text";
  for (const Sent& s : room_.chat.sent())
    EXPECT_EQ(s.to, ann_.id);
}

TEST_F(AnagramGame, AnotherWordOfTheSameLettersWinsAndShowsAsTheAnswer) {
  room_.room.takeChanged();
  guess(bob_, "MELON");
  EXPECT_TRUE(room_.room.takeChanged());
  Json v = view(ann_);
  EXPECT_EQ(v["phase"], "reveal");
  EXPECT_EQ(v["winner"], "Bob");
  EXPECT_EQ(v["answer"], "melon");
  // A win cuts the round short to the four-second reveal and puts the winner on the board with one
  // point.
  EXPECT_EQ(v["left"], 4);
  EXPECT_EQ(v["board"], Json::parse(R"([{"id":2,"name":"Bob","score":1}])"));
  guess(ann_, "lemon");  // too late: the round is over
  EXPECT_EQ(view(ann_)["board"].size(), 1u);
  EXPECT_TRUE(room_.events("wrong").empty());
}

TEST_F(AnagramGame, RoundsRunFortySecondsThenRevealForFour) {
  std::string first = view(ann_)["letters"];
  // 39750 ms is still inside the forty-second round; 250 ms more reaches it, and the answer is
  // revealed with no winner.
  room_.wait(game_, milliseconds(39750));
  EXPECT_EQ(view(ann_)["phase"], "guess");
  room_.wait(game_, milliseconds(250));
  EXPECT_EQ(view(ann_)["phase"], "reveal");
  EXPECT_EQ(view(ann_)["answer"], "lemon");
  EXPECT_EQ(view(ann_)["winner"], "");
  // After the four-second reveal a new round opens with the answer hidden and 40 s left.
  room_.wait(game_, milliseconds(4000));
  Json next = view(ann_);
  EXPECT_EQ(next["phase"], "guess");
  EXPECT_EQ(next["answer"], "");
  EXPECT_EQ(next["left"], 40);
}

TEST_F(AnagramGame, ScoresAddUpAndNamesFollowTheChat) {
  guess(ann_, "lemon");
  room_.wait(game_, milliseconds(4000));
  // The next word is whatever the seed gives; read it back from the same generator.
  Pcg replay(seedFor("lemon"), 7);
  anagram::pickWord(replay);
  anagram::jumble("lemon", replay, IsWord);
  std::string second = anagram::pickWord(replay);
  guess(ann_, second);
  // Joined under a new name for id 1 renames Ann's board entry without touching her score.
  game_.Joined(room_.room, {1, "Annie"});
  Json board = view(ann_)["board"];
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0]["score"], 2);
  EXPECT_EQ(board[0]["name"], "Annie");
}

}  // namespace
}  // namespace fz::apps
