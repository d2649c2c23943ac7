/*
 * Holds the tile counts and values for A to Z and builds a full bag from the counts. It also
 * builds the premium-square layout once, from a few seed squares, each mirrored into all eight
 * symmetric positions of the board.
 */
#include "apps/tiles/letters.h"

#include <utility>

namespace fz::apps::tiles {
namespace {

constexpr std::array<int, 26> kCounts = {9, 2, 2, 4, 12, 2, 3, 2, 9, 1, 1, 4, 2,
                                         6, 8, 2, 1, 6,  4, 6, 4, 2, 2, 1, 2, 1};
constexpr std::array<int, 26> kValues = {1, 3, 3, 2,  1, 4, 2, 4, 1, 8, 5, 1, 3,
                                         1, 1, 3, 10, 1, 1, 1, 1, 4, 4, 8, 4, 10};

struct Seed {
  int r, c;
  char kind;
};

constexpr Seed kSeeds[] = {{0, 0, 'T'}, {0, 7, 'T'}, {1, 1, 'D'}, {2, 2, 'D'}, {3, 3, 'D'},
                           {4, 4, 'D'}, {7, 7, 'D'}, {1, 5, 't'}, {5, 5, 't'}, {0, 3, 'd'},
                           {2, 6, 'd'}, {3, 7, 'd'}, {6, 6, 'd'}};

bool isLetter(char letter) {
  return letter >= 'A' && letter <= 'Z';
}

}  // namespace

int count(char letter) {
  // Anything outside A to Z, lower case included, gives 0, so the tables are never indexed out of
  // range.
  return isLetter(letter) ? kCounts[letter - 'A'] : 0;
}

int value(char letter) {
  return isLetter(letter) ? kValues[letter - 'A'] : 0;
}

std::vector<char> fullBag() {
  std::vector<char> bag;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    bag.insert(bag.end(), size_t(count(letter)), letter);
  return bag;
}

const std::array<std::string, kSize>& premiums() {
  // Built on the first call and kept for later ones.
  static const std::array<std::string, kSize> layout = [] {
    std::array<std::string, kSize> rows;
    rows.fill(std::string(kSize, '.'));
    constexpr int e = kSize - 1;
    for (const Seed& s : kSeeds) {
      // The eight images are the reflections and rotations of the square: seed (0, 3) with e 14
      // gives (0,3), (3,0), (14,3), (0,11), (14,11), (3,14), (11,0) and (11,14). Where images of
      // different seeds meet, the later seed's kind wins.
      const std::pair<int, int> images[] = {{s.r, s.c},     {s.c, s.r},         {e - s.r, s.c},
                                            {s.r, e - s.c}, {e - s.r, e - s.c}, {s.c, e - s.r},
                                            {e - s.c, s.r}, {e - s.c, e - s.r}};
      for (auto [r, c] : images)
        rows[r][c] = s.kind;
    }
    return rows;
  }();
  return layout;
}

}  // namespace fz::apps::tiles
