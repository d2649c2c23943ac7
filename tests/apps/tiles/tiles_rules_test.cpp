// The rules of Tiles as plain functions: the bag and the premium layout, reading a play, and
// checking and scoring plays on boards the test lays out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/dictionary.h"
#include "apps/tiles/letters.h"
#include "apps/tiles/rules.h"

namespace fz::apps::tiles {
namespace {

TEST(TilesLetters, TheBagHoldsNinetyEightTilesWithTheirValues) {
  std::vector<char> bag = fullBag();
  EXPECT_EQ(bag.size(), 98u);
  EXPECT_EQ(std::count(bag.begin(), bag.end(), 'E'), 12);
  EXPECT_EQ(std::count(bag.begin(), bag.end(), 'Q'), 1);
  EXPECT_EQ(value('Q'), 10);
  EXPECT_EQ(value('K'), 5);
  EXPECT_EQ(value('a'), 0) << "tiles are upper case";
  // Every tile's value must add up to 187; value gives 0 for anything but an upper-case letter, as
  // the lower-case a shows.
  int64_t worth = 0;
  for (char letter : bag)
    worth += value(letter);
  EXPECT_EQ(worth, 187);
}

TEST(TilesLetters, ThePremiumLayoutMirrorsItsSeedSquares) {
  // The expected rows read the same left to right and right to left, and top to bottom and bottom
  // to top; premiums() must produce all 15 of them exactly, and row 7 is the one the game's view
  // shows.
  const std::array<std::string, kSize> rows = {
      "T..d...T...d..T", ".D...t...t...D.", "..D...d.d...D..", "d..D...d...D..d",
      "....D.....D....", ".t...t...t...t.", "..d...d.d...d..", "T..d...D...d..T",
      "..d...d.d...d..", ".t...t...t...t.", "....D.....D....", "d..D...d...D..d",
      "..D...d.d...D..", ".D...t...t...D.", "T..d...T...d..T"};
  EXPECT_EQ(premiums(), rows);
}

// Each field is raw JSON, so a case can give a row, column or letter of the wrong type.
Json tile(const Json& r, const Json& c, const Json& l) {
  return Json{{"r", r}, {"c", c}, {"l", l}};
}

struct ReadCase {
  std::string name;
  Json tiles;
  bool read;
};

class TilesRead : public ::testing::TestWithParam<ReadCase> {};

// readPlay returns a value only if the whole list reads; one bad element anywhere drops all of it.
TEST_P(TilesRead, DropsTheWholePlayForOneBadElement) {
  auto placed = readPlay(&GetParam().tiles);
  EXPECT_EQ(placed.has_value(), GetParam().read);
}

// Seven lower-case tiles along row 7, columns 0 to 6; eight adds one more at column 8. Each tile
// reads on its own, so eight fails on its count alone.
Json seven() {
  Json list = Json::array();
  for (int c = 0; c < 7; ++c)
    list.push_back(tile(7, c, "a"));
  return list;
}
Json eight() {
  Json list = seven();
  list.push_back(tile(7, 8, "a"));
  return list;
}

// A list that is empty or holds up to seven tiles reads, and "Zebra" shows that a longer letter
// string is accepted. Rows must be whole numbers from 0 to 14, not text, NaN or infinity. A letter
// must be a string starting with A to Z in either case, and each element must be an object with r,
// c and l.
INSTANTIATE_TEST_SUITE_P(
    Cases, TilesRead,
    ::testing::Values(
        ReadCase{"good", {tile(7, 7, "c"), tile(14, 0, "Zebra")}, true},
        ReadCase{"empty_list", Json::array(), true}, ReadCase{"seven", seven(), true},
        ReadCase{"eight", eight(), false}, ReadCase{"row_a_fraction", {tile(7.5, 7, "A")}, false},
        ReadCase{"row_15", {tile(15, 7, "A")}, false},
        ReadCase{"row_negative", {tile(-1, 7, "A")}, false},
        ReadCase{"row_as_text", {tile("7", 7, "A")}, false},
        ReadCase{"row_nan", {tile(std::nan(""), 7, "A")}, false},
        ReadCase{"row_infinite", {tile(std::numeric_limits<double>::infinity(), 7, "A")}, false},
        ReadCase{"letter_empty", {tile(7, 7, "")}, false},
        ReadCase{"letter_accented", {tile(7, 7, "é")}, false},
        ReadCase{"letter_a_digit", {tile(7, 7, "7")}, false},
        ReadCase{"letter_a_list", {tile(7, 7, Json::array({"A"}))}, false},
        ReadCase{"no_column", {Json{{"r", 7}, {"l", "A"}}}, false},
        ReadCase{"element_not_object", {tile(7, 7, "A"), 3}, false},
        ReadCase{"not_a_list", tile(7, 7, "A"), false}),
    [](const auto& info) { return info.param.name; });

TEST(TilesRead, TakesTheFirstLetterUpperCased) {
  Json tiles = Json::array({tile(3, 4, "zebra")});
  auto placed = readPlay(&tiles);
  ASSERT_TRUE(placed);
  EXPECT_EQ((*placed)[0].r, 3);
  EXPECT_EQ((*placed)[0].c, 4);
  EXPECT_EQ((*placed)[0].letter, 'Z');
  // A null pointer reads as no play.
  EXPECT_FALSE(readPlay(nullptr));
}

// Lays each across word onto an empty board, one letter per square from column c.
Board boardWith(std::initializer_list<std::tuple<int, int, std::string>> words) {
  Board board{};
  for (const auto& [r, c, across] : words)
    for (size_t i = 0; i < across.size(); ++i)
      board[r][c + int(i)] = across[i];
  return board;
}

std::vector<Placed> across(int r, int c, std::string_view letters) {
  std::vector<Placed> placed;
  for (size_t i = 0; i < letters.size(); ++i)
    placed.push_back({r, c + int(i), letters[i]});
  return placed;
}

// why is empty for a legal play; words lists every word the play makes, in the order judge finds
// them.
struct JudgeCase {
  std::string name;
  Board board;
  std::string rack;
  std::vector<Placed> tiles;
  std::string why;
  std::vector<std::string> words;
  int64_t score;
};

class TilesJudge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(TilesJudge, GivesTheFirstReasonOrTheWordsAndTheirScore) {
  const JudgeCase& c = GetParam();
  // IsWord is the dictionary lookup that judge uses to test each word.
  Verdict verdict = judge(c.board, c.rack, c.tiles, IsWord);
  EXPECT_EQ(verdict.why, c.why);
  std::vector<std::string> words;
  for (const Word& w : verdict.words)
    words.push_back(w.text);
  EXPECT_EQ(words, c.words);
  EXPECT_EQ(verdict.score, c.score);
}

const Board kEmpty{};
// CAT on row 7, columns 6 to 8, as the board stands after the first play in the game test.
const Board kCat = boardWith({{7, 6, "CAT"}});

// The reasons show judge's order: a taken square is reported before tiles the rack lacks, and a
// rack letter serves once, so TAT fails on CATX. Cross words follow the main word in tile order:
// MA on row 8 under the A and T of CAT also makes AM down column 7 and TA down column 8, for 12;
// AT there fails on AA, the first of its cross words. S at column 9 turns CAT into CATS, for 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, TilesJudge,
    ::testing::Values(
        JudgeCase{
            "cat_through_the_centre", kEmpty, "CATXYZQ", across(7, 6, "CAT"), "", {"CAT"}, 10},
        JudgeCase{"all_seven", kEmpty, "PLANETS", across(7, 4, "PLANETS"), "", {"PLANETS"}, 68},
        JudgeCase{"nothing", kEmpty, "CAT", {}, "Put some tiles on the board.", {}, 0},
        JudgeCase{"off_centre_first",
                  kEmpty,
                  "CAT",
                  across(3, 3, "CAT"),
                  "The first word goes through the middle square.",
                  {},
                  0},
        JudgeCase{"unconnected",
                  kCat,
                  "DOG",
                  across(2, 2, "DOG"),
                  "Words must join what's on the board.",
                  {},
                  0},
        JudgeCase{"square_taken", kCat, "CAT", across(7, 7, "AT"), "That square is taken.", {}, 0},
        JudgeCase{"not_your_tiles",
                  kEmpty,
                  "CAX",
                  across(7, 6, "CAT"),
                  "Those aren't your tiles.",
                  {},
                  0},
        JudgeCase{"a_rack_letter_serves_once",
                  kEmpty,
                  "CATX",
                  across(7, 6, "TAT"),
                  "Those aren't your tiles.",
                  {},
                  0},
        JudgeCase{"taken_before_not_yours",
                  kCat,
                  "XYZ",
                  across(7, 6, "Q"),
                  "That square is taken.",
                  {},
                  0},
        JudgeCase{"not_in_one_line",
                  kEmpty,
                  "CAT",
                  {{7, 7, 'C'}, {8, 8, 'A'}},
                  "Tiles go in one line.",
                  {},
                  0},
        JudgeCase{"two_on_one_square",
                  kEmpty,
                  "CAT",
                  {{7, 7, 'C'}, {7, 7, 'A'}},
                  "Two tiles on one square.",
                  {},
                  0},
        JudgeCase{"a_gap",
                  kEmpty,
                  "CAT",
                  {{7, 6, 'C'}, {7, 8, 'T'}},
                  "Tiles must join up, with no gaps.",
                  {},
                  0},
        JudgeCase{"the_gap_filled_by_the_board", kCat, "CS", {{7, 9, 'S'}}, "", {"CATS"}, 6},
        JudgeCase{
            "one_letter", kEmpty, "A", {{7, 7, 'A'}}, "Words are two letters or more.", {}, 0},
        JudgeCase{"not_a_word", kEmpty, "XQZ", across(7, 6, "XQZ"), "XQZ isn't a word.", {}, 0},
        JudgeCase{"single_tile_lies_down", kCat, "T", {{8, 7, 'T'}}, "", {"AT"}, 2},
        JudgeCase{
            "cross_words_score_too", kCat, "MA", across(8, 7, "MA"), "", {"MA", "AM", "TA"}, 12},
        JudgeCase{"a_cross_word_that_is_no_word",
                  kCat,
                  "AT",
                  across(8, 7, "AT"),
                  "AA isn't a word.",  // the first cross word, in tile order
                  {},
                  0}),
    [](const auto& info) { return info.param.name; });

TEST(TilesRack, TakesEachLetterOnceAndCountsItsValue) {
  // Each letter asked for removes one copy, so two Ts from CATTLE leave CALE, while CAT has only
  // one T and gives nothing; an empty request takes nothing.
  EXPECT_EQ(takeFrom("CATTLE", "TT"), "CALE");
  EXPECT_EQ(takeFrom("CAT", "TT"), std::nullopt);
  EXPECT_EQ(takeFrom("CAT", ""), "CAT");
  EXPECT_EQ(takeFrom("CAT", "7"), std::nullopt);
  // A rack's value is the sum of its letters: QUIZ is 22, 10 of it from the Q.
  EXPECT_EQ(rackValue("QUIZ"), 22);
  EXPECT_EQ(rackValue(""), 0);
}

}  // namespace
}  // namespace fz::apps::tiles
