// The rules of Bingo as plain functions: which subtitle words may go on a card, dealing a
// card from the pool, and finding a card's first complete line.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "apps/pcg.h"
#include "apps/picture.h"

namespace fz::apps::bingo {

constexpr int kSquares = 25;
constexpr int kFree = 12;  // the centre square
constexpr size_t kShortestWord = 4;
constexpr size_t kFewestFromMovie = 40;
constexpr size_t kNounPool = 50;

using WordTest = std::function<bool(std::string_view)>;
using Said = std::unordered_set<std::string>;

// Calls `each` with every white-space-separated word of the text, in order.
void forEachWord(std::string_view text, const std::function<void(std::string_view)>& each);

// The 103 words never taken from subtitles.
bool isStopWord(std::string_view word);

// The words of the lines that start at or after `from`, in order of first appearance: each
// white-space-separated word through `Normal`, kept when it has 4 letters or more, is no stop
// word, is new, and is a dictionary word.
std::vector<std::string> subtitlePool(const std::vector<Line>& lines, double from,
                                      const WordTest& isWord);

// The nouns shuffled, the first 50.
std::vector<std::string> nounPool(Pcg& rand);

// `bingoCard`: 25 words row by row, the centre empty.
struct Card {
  std::array<std::string, kSquares> words;
  bool won = false;
};

// A copy of the pool shuffled; its first 25 words row by row, then the centre emptied. A pool
// shorter than 25 leaves the squares past its end empty.
Card deal(const std::vector<std::string>& pool, Pcg& rand);

// Whether a square is marked: the free centre always, others once their word was said.
bool marked(const Card& card, int square, const Said& said);

// The first line of the 12 (row 0, column 0, row 1, column 1, ... row 4, column 4, then the
// diagonals 0-24 and 4-20) whose five squares are all marked; -1 when none is.
int firstLine(const Card& card, const Said& said);

}  // namespace fz::apps::bingo
