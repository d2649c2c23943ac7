// How activities read a guest's command: every accessor treats a missing or wrong-typed
// member as absent, and no number outside its bounds turns into an integer.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/msg.h"

namespace fz::apps {
namespace {

// Json::parse throws on malformed text, so every case string must be valid JSON.
Msg msgOf(const std::string& text) {
  return Msg(Json::parse(text));
}

// One row per Int case: lo and hi are inclusive bounds, and want is nullopt where the read must be
// refused.
struct IntCase {
  std::string name;
  std::string json;
  int64_t lo, hi;
  std::optional<int64_t> want;
};

class MsgInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(MsgInt, ReadsWholeNumbersWithinBounds) {
  const IntCase& c = GetParam();
  EXPECT_EQ(msgOf(c.json).Int("i", c.lo, c.hi), c.want);
}

// Whole reals such as 3.0 are taken, while fractions, text and out-of-range numbers are refused;
// at_bounds shows both bounds are inclusive, and past_int64 (the largest unsigned 64-bit value) is
// refused even with hi at INT64_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, MsgInt,
    ::testing::Values(IntCase{"whole", R"({"i":3})", 0, 5, 3},
                      IntCase{"whole_as_real", R"({"i":3.0})", 0, 5, 3},
                      IntCase{"fraction", R"({"i":3.5})", 0, 5, std::nullopt},
                      IntCase{"text", R"({"i":"3"})", 0, 5, std::nullopt},
                      IntCase{"above", R"({"i":6})", 0, 5, std::nullopt},
                      IntCase{"below", R"({"i":-1})", 0, 5, std::nullopt},
                      IntCase{"at_bounds", R"({"i":5})", 5, 5, 5},
                      IntCase{"huge_real", R"({"i":1e300})", 0, 5, std::nullopt},
                      IntCase{"huge_negative_real", R"({"i":-1e300})", INT64_MIN, 0, std::nullopt},
                      IntCase{"past_int64", R"({"i":18446744073709551615})", 0, INT64_MAX,
                              std::nullopt},
                      IntCase{"int64_max", R"({"i":9223372036854775807})", 0, INT64_MAX, INT64_MAX},
                      IntCase{"null", R"({"i":null})", 0, 5, std::nullopt},
                      IntCase{"bool", R"({"i":true})", 0, 5, std::nullopt},
                      IntCase{"list", R"({"i":[1]})", 0, 5, std::nullopt},
                      IntCase{"missing", R"({})", 0, 5, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct NumCase {
  std::string name;
  std::string json;
  std::optional<double> want;
};

class MsgNum : public ::testing::TestWithParam<NumCase> {};

// Unlike Int, Num clamps rather than refusing: 7 becomes 1, -3.5 becomes 0, 1e308 becomes 1; only
// non-numbers and missing members give nullopt.
TEST_P(MsgNum, ClampsNumbersIntoBounds) {
  const NumCase& c = GetParam();
  EXPECT_EQ(msgOf(c.json).Num("x", 0, 1), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, MsgNum,
                         ::testing::Values(NumCase{"inside", R"({"x":0.25})", 0.25},
                                           NumCase{"above", R"({"x":7})", 1.0},
                                           NumCase{"below", R"({"x":-3.5})", 0.0},
                                           NumCase{"huge", R"({"x":1e308})", 1.0},
                                           NumCase{"text", R"({"x":"0.5"})", std::nullopt},
                                           NumCase{"missing", R"({})", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// Str gives "" rather than nullopt for a non-text or missing member; Strs trims text elements and
// drops the rest, and gives an empty list when the member is not a list.
TEST(Msg, ReadsTextsAndTheCommandWord) {
  Msg msg = msgOf(R"({"kind":"ask","q":"  hello world  ","n":5,"list":["a ",7,null,"  b"],
                     "emoji":"😀😀😀😀😀😀","flag":true})");
  EXPECT_EQ(msg.Kind(), "ask");
  EXPECT_EQ(msg.Str("q", 5), "hello");
  EXPECT_EQ(msg.Str("n", 5), "");
  EXPECT_EQ(msg.Str("absent", 5), "");
  // Two emoji are two code points though each takes four bytes in UTF-8, so the cut counts code
  // points.
  EXPECT_EQ(msg.Str("emoji", 2), "😀😀");
  EXPECT_EQ(msg.Strs("list", 10), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(msg.Strs("q", 10).empty());
  EXPECT_EQ(msg.Bool("flag"), true);
  EXPECT_EQ(msg.Bool("n"), std::nullopt);
  // Kind is "" when the kind is not text or the message is not an object.
  EXPECT_EQ(msgOf(R"({"kind":3})").Kind(), "");
  EXPECT_EQ(Msg(Json::array({1, 2})).Kind(), "");
}

struct CutCase {
  std::string name;
  std::string text;
  size_t max;
  std::string want;
};

class Cut : public ::testing::TestWithParam<CutCase> {};

// cut trims blanks at both ends first, then keeps at most max code points.
TEST_P(Cut, TrimsThenKeepsCodePoints) {
  const CutCase& c = GetParam();
  EXPECT_EQ(cut(c.text, c.max), c.want);
}

// Unicode blanks such as the no-break and ideographic spaces are trimmed too, inner blanks stay,
// and a max of 0 gives "".
INSTANTIATE_TEST_SUITE_P(
    Cases, Cut,
    ::testing::Values(CutCase{"blanks_around", "  hello world  ", 5, "hello"},
                      CutCase{"short", "hi", 5, "hi"}, CutCase{"only_blanks", " \t\n ", 5, ""},
                      CutCase{"unicode_blanks", "\u00a0\u3000ok\u2003", 5, "ok"},
                      CutCase{"code_points_not_bytes", "ééééé", 3, "ééé"},
                      CutCase{"emoji", "😀😁😂", 2, "😀😁"}, CutCase{"zero", "abc", 0, ""},
                      CutCase{"inner_blanks_stay", "a  b", 10, "a  b"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fz::apps
