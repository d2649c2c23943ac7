/*
 * Reads a play's placed tiles from JSON, checks them against the rack, the board and a word test,
 * and scores the words made. judge builds a copy of the board with the new tiles laid on it. It
 * finds the main word along the play's line with runThrough, and the cross words at right angles
 * through each new tile. It passes those words, with the untouched board, to score, which counts
 * premiums only on squares that board left empty. takeFrom and rackValue serve the rack on their
 * own.
 */
#include "apps/tiles/rules.h"

#include <algorithm>
#include <cmath>

namespace fz::apps::tiles {
namespace {

constexpr int64_t kAllSevenBonus = 50;

std::optional<int> squareIndex(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  double n = value.get<double>();
  // Only whole numbers 0..14 pass: 3.5, -1 and 15 are refused.
  if (std::isnan(n) || n != std::floor(n) || n < 0 || n > kSize - 1) return std::nullopt;
  return int(n);
}

// The first character of the text upper-cased, when it is A to Z.
std::optional<char> letterOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  char c = text[0];
  // Only the first character counts: "qu" reads as Q, and "7" as nothing.
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c;
}

bool inside(int r, int c) {
  return r >= 0 && r < kSize && c >= 0 && c < kSize;
}

// The run of letters through (r, c) along (dr, dc): back to its start, then forward.
Word runThrough(const Board& board, int r, int c, int dr, int dc) {
  // Walks back while the previous square holds a letter, then collects forward, so any square of a
  // word gives the whole word.
  while (inside(r - dr, c - dc) && board[r - dr][c - dc]) {
    r -= dr;
    c -= dc;
  }
  Word word;
  while (inside(r, c) && board[r][c]) {
    word.text += board[r][c];
    word.squares.emplace_back(r, c);
    r += dr;
    c += dc;
  }
  return word;
}

bool covers(const Word& word, int r, int c) {
  return std::find(word.squares.begin(), word.squares.end(), std::pair{r, c}) != word.squares.end();
}

std::string lower(std::string text) {
  // Works by offset, so it lowers only A to Z, which is all a board holds.
  for (char& ch : text)
    ch = char(ch - 'A' + 'a');
  return text;
}

}  // namespace

std::optional<std::vector<Placed>> readPlay(const Json* tiles) {
  // An empty array passes here as an empty play; judge refuses it.
  if (!tiles || !tiles->is_array() || tiles->size() > kRack) return std::nullopt;
  std::vector<Placed> placed;
  for (const Json& tile : *tiles) {
    if (!tile.is_object()) return std::nullopt;
    auto r = tile.find("r"), c = tile.find("c"), l = tile.find("l");
    if (r == tile.end() || c == tile.end() || l == tile.end()) return std::nullopt;
    auto row = squareIndex(*r), col = squareIndex(*c);
    auto letter = letterOf(*l);
    if (!row || !col || !letter) return std::nullopt;
    placed.push_back({*row, *col, *letter});
  }
  return placed;
}

std::optional<std::string> takeFrom(std::string_view rack, std::string_view letters) {
  std::string left(rack);
  for (char letter : letters) {
    // Each letter takes its own tile: rack "AAB" less "AA" leaves "B", but less "AAA" gives
    // nothing.
    size_t at = left.find(letter);
    if (at == std::string::npos) return std::nullopt;
    left.erase(at, 1);
  }
  return left;
}

int64_t rackValue(std::string_view rack) {
  int64_t sum = 0;
  for (char letter : rack)
    sum += value(letter);
  return sum;
}

Verdict judge(const Board& board, std::string_view rack, const std::vector<Placed>& tiles,
              const WordTest& isWord) {
  if (tiles.empty()) return {"Put some tiles on the board.", {}, 0};
  std::string left(rack);
  for (const Placed& tile : tiles) {
    // The rack is worked on a copy, so a letter played twice must appear twice in the rack.
    if (board[tile.r][tile.c]) return {"That square is taken.", {}, 0};
    size_t at = left.find(tile.letter);
    if (at == std::string::npos) return {"Those aren't your tiles.", {}, 0};
    left.erase(at, 1);
  }
  auto sameRow =
      std::all_of(tiles.begin(), tiles.end(), [&](const Placed& t) { return t.r == tiles[0].r; });
  auto sameCol =
      std::all_of(tiles.begin(), tiles.end(), [&](const Placed& t) { return t.c == tiles[0].c; });
  if (!sameRow && !sameCol) return {"Tiles go in one line.", {}, 0};

  Board laid = board;
  for (const Placed& tile : tiles) {
    // The board check passed for each tile, so a square already set here is one this play names
    // twice.
    if (laid[tile.r][tile.c]) return {"Two tiles on one square.", {}, 0};
    laid[tile.r][tile.c] = tile.letter;
  }

  bool down;
  // A lone tile reads down when it touches an old tile above or below, and across otherwise; its
  // other direction is still caught as a cross word.
  if (tiles.size() == 1) {
    const Placed& t = tiles[0];
    down = (inside(t.r - 1, t.c) && board[t.r - 1][t.c]) ||
           (inside(t.r + 1, t.c) && board[t.r + 1][t.c]);
  } else {
    down = !sameRow;
  }
  int dr = down ? 1 : 0, dc = down ? 0 : 1;

  Word main = runThrough(laid, tiles[0].r, tiles[0].c, dr, dc);
  for (const Placed& tile : tiles)
    if (!covers(main, tile.r, tile.c)) return {"Tiles must join up, with no gaps.", {}, 0};
  // A lone tile touching nothing gives a one-letter main word and is refused here.
  if (main.text.size() < 2) return {"Words are two letters or more.", {}, 0};

  std::vector<Word> words{main};
  for (const Placed& tile : tiles) {
    Word cross = runThrough(laid, tile.r, tile.c, dc, dr);
    // A one-letter cross run is the new tile alone and is not a word.
    if (cross.text.size() >= 2) words.push_back(std::move(cross));
  }

  // An empty centre means no word has been laid yet, so the play must cover the centre.
  if (!board[kCentre][kCentre]) {
    if (!laid[kCentre][kCentre]) return {"The first word goes through the middle square.", {}, 0};
  } else {
    bool joinsOld = std::any_of(main.squares.begin(), main.squares.end(),
                                [&](const auto& sq) { return board[sq.first][sq.second] != 0; });
    // The play joins when the main word uses an old tile or any cross word exists, since a cross
    // word can only be formed with old tiles.
    if (!joinsOld && words.size() == 1) return {"Words must join what's on the board.", {}, 0};
  }

  for (const Word& word : words)
    if (!isWord(lower(word.text))) return {word.text + " isn't a word.", {}, 0};

  return {"", words, score(board, words, tiles.size())};
}

int64_t score(const Board& before, const std::vector<Word>& words, size_t tilesLaid) {
  const auto& layout = premiums();
  int64_t total = 0;
  for (const Word& word : words) {
    int64_t sum = 0, factor = 1;
    for (size_t i = 0; i < word.squares.size(); ++i) {
      auto [r, c] = word.squares[i];
      int64_t letter = value(word.text[i]);
      // Premiums apply only to squares this play fills, so a tile already on a double-word square
      // counts its plain value.
      if (!before[r][c]) {
        switch (layout[r][c]) {
          case 'd':
            letter *= 2;
            break;
          case 't':
            letter *= 3;
            break;
          case 'D':
            factor *= 2;
            break;
          case 'T':
            factor *= 3;
            break;
          default:
            break;
        }
      }
      sum += letter;
    }
    // Example: CAT on new squares, with C on 'd' and T on 'D', gives (3×2 + 1 + 1) × 2 = 16.
    total += sum * factor;
  }
  // The 50 is added once per play, after all the words.
  if (tilesLaid == kRack) total += kAllSevenBonus;
  return total;
}

}  // namespace fz::apps::tiles
