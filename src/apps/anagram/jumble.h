// The rules of Anagrams as plain functions: choosing the word, jumbling its letters, and
// telling whether a guess solves it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "apps/pcg.h"

namespace fz::apps::anagram {

constexpr size_t kShortest = 5;
constexpr size_t kLongest = 8;
constexpr int kMostShuffles = 100;

using WordTest = std::function<bool(std::string_view)>;

// Nouns drawn uniformly until one has 5 to 8 letters.
std::string pickWord(Pcg& rand);

// Starting from the word itself, its letters shuffled again, up to 100 times, for as long as
// they read as the word or as any word of the dictionary; the last arrangement stands.
std::string jumble(std::string_view word, Pcg& rand, const WordTest& isWord);

// A normalised guess solves the word when it is the word, or a dictionary word of exactly its
// letters.
bool solves(std::string_view guess, std::string_view word, const WordTest& isWord);

}  // namespace fz::apps::anagram
