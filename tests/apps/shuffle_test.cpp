#include "apps/shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fz::apps {
namespace {

// A generator that gives back the numbers it was handed, in order.
template <class Bits>
struct Scripted {
  using result_type = Bits;
  static constexpr Bits min() { return 0; }
  static constexpr Bits max() { return std::numeric_limits<Bits>::max(); }
  Bits operator()() { return values.at(next++); }
  std::vector<Bits> values;
  size_t next = 0;
};

std::vector<int> numbers(int n) {
  std::vector<int> list(size_t(n), 0);
  std::iota(list.begin(), list.end(), 0);
  return list;
}

TEST(Shuffle, GivesAPermutationOfTheList) {
  std::mt19937_64 rng(42);
  for (int n : {0, 1, 2, 3, 10, 52, 1000}) {
    std::vector<int> list = numbers(n);
    Shuffle(list, rng);
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, numbers(n)) << n;
  }
  std::array<std::string, 4> words{"a", "b", "c", "d"};
  Shuffle(words, rng);
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), 4u);
}

TEST(Shuffle, SameSeedSameOrder) {
  std::vector<int> first = numbers(52), second = numbers(52), other = numbers(52);
  std::mt19937_64 a(7), b(7), c(8);
  Shuffle(first, a);
  Shuffle(second, b);
  Shuffle(other, c);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_NE(first, numbers(52));
}

TEST(Shuffle, ReachesEveryOrderOfThree) {
  std::mt19937 rng(1);  // a 32-bit generator: two draws make one 64-bit number
  std::set<std::vector<int>> seen;
  for (int i = 0; i < 200; ++i) {
    std::vector<int> list = numbers(3);
    Shuffle(list, rng);
    seen.insert(list);
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST(Below, StaysBelowN) {
  std::mt19937_64 rng(3);
  for (uint64_t n : {uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(7), uint64_t(1000),
                     (uint64_t(1) << 63) + 1}) {
    for (int i = 0; i < 100; ++i)
      ASSERT_LT(Below(n, rng), n) << n;
  }
  EXPECT_EQ(Below(0, rng), 0u);
}

TEST(Below, DrawsAgainRatherThanFavourSmallNumbers) {
  // 2^64 mod 3 is 1: a draw of 0 would make 0 more likely than 1 and 2, so it is refused.
  Scripted<uint64_t> rng{{0, 5}};
  EXPECT_EQ(Below(3, rng), 2u);
  EXPECT_EQ(rng.next, 2u);
}

TEST(Below, JoinsTwo32BitDraws) {
  Scripted<uint32_t> rng{{1, 2}};
  EXPECT_EQ(draw64(rng), (uint64_t(1) << 32) | 2);
}

TEST(Pick, TakesTheDrawnElement) {
  std::vector<std::string> list{"ant", "bee", "cat"};
  Scripted<uint64_t> rng{{4}};  // 4 mod 3
  EXPECT_EQ(Pick(list, rng), "bee");
}

}  // namespace
}  // namespace fz::apps
