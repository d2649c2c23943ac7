// The rules of a Tiles play as plain functions: reading the placed tiles from a command,
// checking them against a rack and a board, and scoring the words they make.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/tiles/letters.h"
#include "util/json.h"

namespace fz::apps::tiles {

// 0 for an empty square, else an upper-case letter.
using Board = std::array<std::array<char, kSize>, kSize>;

// `placed`: one tile laid this turn.
struct Placed {
  int r = 0;
  int c = 0;
  char letter = 0;
};

using WordTest = std::function<bool(std::string_view)>;

// The tiles of a "play": a list of at most 7 objects, each with "r" and "c" whole numbers
// 0..14 and "l" a text whose first character, upper-cased, is A to Z. Nothing when the value
// or any element is otherwise.
std::optional<std::vector<Placed>> readPlay(const Json* tiles);

// A word a play makes, with its squares in reading order.
struct Word {
  std::string text;  // upper case
  std::vector<std::pair<int, int>> squares;
};

// A checked play: the refusal reason, or the words (main word first) and the score.
struct Verdict {
  std::string why;  // empty when the play stands
  std::vector<Word> words;
  int64_t score = 0;
};

// Checks the tiles against the rack and the board in the order the game states, the first
// failure giving the reason; words are looked up in lower case.
Verdict judge(const Board& board, std::string_view rack, const std::vector<Placed>& tiles,
              const WordTest& isWord);

// What the words score: letter values, premiums only on squares this play covers (letter
// premiums on the letter, word premiums multiplying the word), plus 50 for all seven tiles.
int64_t score(const Board& before, const std::vector<Word>& words, size_t tilesLaid);

// The letters of the rack left once each given letter takes one of its tiles; nothing when a
// letter has no tile left.
std::optional<std::string> takeFrom(std::string_view rack, std::string_view letters);

// The sum of the rack's tile values.
int64_t rackValue(std::string_view rack);

}  // namespace fz::apps::tiles
