// The letter tiles and the premium squares of Tiles.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace fz::apps::tiles {

constexpr int kSize = 15;
constexpr int kCentre = 7;
constexpr size_t kRack = 7;

// Tiles of a letter A to Z in a full bag (98 in all, no blanks).
int count(char letter);
// What a letter A to Z scores; 0 for anything else.
int value(char letter);
// Every tile of a full bag, A first.
std::vector<char> fullBag();

// The premium squares, 15 rows of 15: "." plain, "T" triple word, "D" double word, "t" triple
// letter, "d" double letter. Made from the seed squares and their seven mirror images.
const std::array<std::string, kSize>& premiums();

}  // namespace fz::apps::tiles
