/*
 * Checks the fixed noun list from nouns(): exactly 432 distinct, non-empty, lower-case ASCII
 * words, sorted, with known words at known positions, and one and the same object returned on
 * every call.
 */
#include "apps/nouns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fz::apps {
namespace {

TEST(Nouns, Are432LowerCaseWordsWithoutRepeats) {
  const auto& list = nouns();
  ASSERT_EQ(list.size(), 432u);
  for (std::string_view noun : list) {
    EXPECT_FALSE(noun.empty());
    EXPECT_EQ(noun.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos) << noun;
  }
  EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), list.size());
}

TEST(Nouns, KeepTheirStoredOrder) {
  const auto& list = nouns();
  ASSERT_EQ(list.size(), 432u);
  struct At {
    size_t index;
    std::string_view noun;
  };
  for (At at : {At{0, "airplane"}, At{1, "alligator"}, At{99, "comb"}, At{191, "igloo"},
                At{430, "zipper"}, At{431, "zoo"}})
    EXPECT_EQ(list[at.index], at.noun) << at.index;
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  // Comparing addresses shows a second call returns the same list, not a rebuilt copy.
  EXPECT_EQ(&nouns(), &list) << "built once";
}

}  // namespace
}  // namespace fz::apps
