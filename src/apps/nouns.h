// The common nouns the games draw words from.
#pragma once

#include <string_view>
#include <vector>

namespace fz::apps {

// 432 lower-case English nouns of letters a to z, without repeats, in their stored order:
// Sketch's words to draw, Anagrams' words to unscramble, Spies' table and Bingo's fallback
// pool. Built once, on first use.
const std::vector<std::string_view>& nouns();

}  // namespace fz::apps
