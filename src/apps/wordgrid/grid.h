// The rules of Word Grid as plain functions: dealing the sixteen dice, tracing a word over
// neighbouring dice, and scoring a round.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/pcg.h"

namespace fz::apps::wordgrid {

constexpr int kSide = 4;
constexpr int kFaces = kSide * kSide;
constexpr int kFewestVowels = 4;
constexpr int kMostDeals = 51;

// The 16 faces, row by row: each a lower-case letter, or "qu".
using Grid = std::array<std::string, kFaces>;

// The sixteen dice, six faces each; the Q face shows "qu".
const std::array<std::string_view, kFaces>& dice();

// One throw: the dice in shuffled order, each showing a face chosen uniformly.
Grid roll(Pcg& rand);
// The faces that begin with a vowel.
int vowels(const Grid& grid);
// Throws again while fewer than 4 vowels show, 51 throws at most; the last one stands.
Grid deal(Pcg& rand);

// The positions (0..15, row by row) that spell the word, the first path found by a search from
// each position in turn, stepping to the neighbours in order of row offset -1, 0, +1 and,
// within each, column offset -1, 0, +1; a die serves once per word. Empty when not in the grid.
std::vector<int> trace(const Grid& grid, std::string_view word);

// What a word found by nobody else scores, by its letters ("qu" counts two): up to 4 letters
// 1, then 2, 3, 5, and 11 from 8 letters on.
int64_t points(std::string_view word);

// One player's words at the end of a round.
struct Finder {
  int64_t id = 0;
  std::string name;
  std::vector<std::string> words;  // in the order found
};

struct ScoredWord {
  std::string word;
  bool unique = false;  // nobody else found it
};

struct Result {
  int64_t id = 0;
  std::string name;
  int64_t score = 0;  // the round's points
  std::vector<ScoredWord> words;
};

// The round's results from the players in join order: only words found by one player alone
// score; best first, equal points in join order.
std::vector<Result> score(const std::vector<Finder>& finders);

}  // namespace fz::apps::wordgrid
