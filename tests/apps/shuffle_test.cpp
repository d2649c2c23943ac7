/*
 * Checks Shuffle and Pick driven by a seeded Pcg generator. A shuffle must be a permutation for
 * sizes 0 to 1000 and for a fixed array, equal seeds must give equal orders, 200 shuffles of three
 * must reach all six orders, and every card must reach the front. Pick must take exactly one
 * below(n) draw from the same stream.
 */
#include "apps/shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace fz::apps {
namespace {

// Gives 0..n-1, so numbers(3) is {0,1,2}; sorting a shuffle must give this back.
std::vector<int> numbers(int n) {
  std::vector<int> list(size_t(n), 0);
  std::iota(list.begin(), list.end(), 0);
  return list;
}

TEST(Shuffle, GivesAPermutationOfTheList) {
  Pcg rand(42, 54);
  // Sizes 0 and 1 have nothing to swap, and the loop must still leave them whole.
  for (int n : {0, 1, 2, 3, 10, 52, 1000}) {
    std::vector<int> list = numbers(n);
    Shuffle(list, rand);
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, numbers(n)) << n;
  }
  std::array<std::string, 4> words{"a", "b", "c", "d"};
  Shuffle(words, rand);
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), 4u);
}

TEST(Shuffle, SameSeedSameOrder) {
  std::vector<int> first = numbers(52), second = numbers(52), other = numbers(52);
  Pcg a(7, 1), b(7, 1), c(8, 1);
  Shuffle(first, a);
  Shuffle(second, b);
  Shuffle(other, c);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_NE(first, numbers(52));
}

TEST(Shuffle, ReachesEveryOrderOfThreeAndMovesEveryPlace) {
  Pcg rand(1, 2);
  std::set<std::vector<int>> seen;
  for (int i = 0; i < 200; ++i) {
    std::vector<int> list = numbers(3);
    Shuffle(list, rand);
    seen.insert(list);
  }
  // Three elements have 3! = 6 orders, and 200 shuffles must reach them all.
  EXPECT_EQ(seen.size(), 6u);

  // Every element of a deck ends up at the front at some point.
  std::set<int> fronts;
  for (int i = 0; i < 500; ++i) {
    std::vector<int> deck = numbers(10);
    Shuffle(deck, rand);
    fronts.insert(deck.front());
  }
  EXPECT_EQ(fronts.size(), 10u);
}

TEST(Pick, DrawsFromTheSameGeneratorAsShuffle) {
  std::vector<std::string> list{"ant", "bee", "cat", "dog"};
  Pcg a(5, 5), b(5, 5);
  std::set<std::string> picked;
  for (int i = 0; i < 100; ++i) {
    const std::string& p = Pick(list, a);
    // A twin generator with the same seed predicts the index, so each Pick makes exactly one
    // below(4) draw and uses it as the position.
    EXPECT_EQ(&p - list.data(), b.below(4)) << "one uniform draw below the list's length";
    picked.insert(p);
  }
  EXPECT_EQ(picked.size(), 4u);
}

}  // namespace
}  // namespace fz::apps
