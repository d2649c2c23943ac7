/*
 * The plain rules of Anagrams, each taking its randomness and its dictionary test as arguments.
 */
#include "apps/anagram/jumble.h"

#include <algorithm>

#include "apps/nouns.h"
#include "apps/shuffle.h"

namespace fz::apps::anagram {

std::string pickWord(Pcg& rand) {
  const auto& list = nouns();
  for (;;) {
    std::string_view word = Pick(list, rand);
    if (word.size() >= kShortest && word.size() <= kLongest) return std::string(word);
  }
}

std::string jumble(std::string_view word, Pcg& rand, const WordTest& isWord) {
  std::string letters(word);
  // Reshuffles while the letters still spell the word or any dictionary word: "stone" shuffled to
  // "notes" goes round again.
  for (int i = 0; i < kMostShuffles && (letters == word || isWord(letters)); ++i)
    Shuffle(letters, rand);
  return letters;
}

bool solves(std::string_view guess, std::string_view word, const WordTest& isWord) {
  if (guess == word) return true;
  if (guess.size() != word.size()) return false;
  // Sorting both spellings compares their letters with counts, so "notes" solves "stone" when the
  // dictionary knows it.
  std::string a(guess), b(word);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b && isWord(guess);
}

}  // namespace fz::apps::anagram
