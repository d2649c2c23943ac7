/*
 * Tests the text helpers: Normal reduces text to lower-case a to z, and clock writes seconds as
 * m:ss or h:mm:ss, with negative, NaN and overflowing input held to bounds. EscapeLine and
 * collapseSpace turn text into one literal Markdown line, and ImageFence writes an image code
 * block. Most checks are tables of named cases, so a failure names the case that broke.
 */
#include "apps/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace fz::apps {
namespace {

struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};

// Makes gtest print a failing parameter by its name instead of dumping its bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

// The parameter's name becomes the test name, so case names must be letters, digits and
// underscores only.
std::string caseName(const testing::TestParamInfo<TextCase>& info) {
  return info.param.name;
}

class NormalCases : public testing::TestWithParam<TextCase> {};

TEST_P(NormalCases, KeepsOnlyLowerCaseLettersAToZ) {
  EXPECT_EQ(Normal(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalCases,
    testing::Values(TextCase{"punctuation_digits_and_blanks", " Dog's-Bowl 2! ", "dogsbowl"},
                    TextCase{"accented_letters_dropped", "Café Crème", "cafcrme"},
                    TextCase{"upper_case", "ZYZZYVA", "zyzzyva"}, TextCase{"empty", "", ""},
                    TextCase{"nothing_left", "123 !? \t\n", ""},
                    TextCase{"other_scripts", "Ωmega ёлка 猫 cat", "megacat"},
                    TextCase{"control_and_invalid_bytes", std::string("a\0b\x01\xff\xc3", 6), "ab"},
                    TextCase{"letters_beside_a_to_z", "@[`{AZaz", "azaz"}),
    caseName);

struct ClockCase {
  const char* name;
  double seconds;
  const char* text;
};

// The seconds are truncated, so 59.9 gives 0:59. Infinity and 1e300 both give the cap, and
// 277777777:46:40 is exactly 1e12 seconds.
TEST(Clock, ShowsMinutesBelowAnHourAndHoursFromThere) {
  const ClockCase cases[] = {
      {"zero", 0, "0:00"},
      {"just_under_a_minute", 59.9, "0:59"},
      {"a_minute", 60, "1:00"},
      {"under_an_hour", 3599.99, "59:59"},
      {"an_hour", 3600, "1:00:00"},
      {"hours_minutes_seconds", 3725, "1:02:05"},
      {"a_day", 90061, "25:01:01"},
      {"negative", -5, "0:00"},
      {"not_a_number", std::nan(""), "0:00"},
      {"infinite", std::numeric_limits<double>::infinity(), "277777777:46:40"},
      {"huge", 1e300, "277777777:46:40"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clock(c.seconds), c.text) << c.name;
}

class EscapeLineCases : public testing::TestWithParam<TextCase> {};

TEST_P(EscapeLineCases, GivesOneLiteralMarkdownLine) {
  EXPECT_EQ(EscapeLine(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EscapeLineCases,
    testing::Values(TextCase{"line_break_and_asterisk", "The *Big*\nSleep", "The \\*Big\\* Sleep"},
                    TextCase{"every_special", "\\*_`{[<~=+", "\\\\\\*\\_\\`\\{\\[\\<\\~\\=\\+"},
                    TextCase{"runs_and_ends_of_space", " \t a \r\n\n b  ", "a b"},
                    TextCase{"unicode_line_separators", "a\u2028b\u00a0\u3000c\u0085d", "a b c d"},
                    TextCase{"others_left_alone", "#1 - (ok) > ]}!", "#1 - (ok) > ]}!"},
                    TextCase{"only_space", " \n\t ", ""},
                    TextCase{"text_kept", "Amélie 猫", "Amélie 猫"}),
    caseName);

TEST(CollapseSpace, LeavesNoBlankAtEitherEnd) {
  EXPECT_EQ(collapseSpace("\u2003 x \u205f"), "x");
  EXPECT_EQ(collapseSpace("x\u200by"), "x\u200by") << "a zero-width space is not white space";
}

struct FenceCase {
  const char* name;
  Picture picture;
  std::string alt;
  std::string fence;
};

// The alt text has its double quotes turned to single and its white space collapsed. The fourth
// and fifth Picture fields never show in the block.
TEST(ImageFence, WritesTheConvertersPictureBlock) {
  const FenceCase cases[] = {
      {"plain", Picture{"p/abc.png", 640, 360, 0, ""}, "A frame",
       "```image {alt=\"A frame\" w=640 h=360}\np/abc.png\n```\n"},
      {"quotes_become_single", Picture{"p/x.jpg", 1, 2, 12.5, "Film"}, "say \"hi\"",
       "```image {alt=\"say 'hi'\" w=1 h=2}\np/x.jpg\n```\n"},
      {"space_collapsed", Picture{"r", 3, 4, 0, ""}, "  two\nlines\t here ",
       "```image {alt=\"two lines here\" w=3 h=4}\nr\n```\n"},
      {"empty_alt", Picture{"r", 0, 0, 0, ""}, "", "```image {alt=\"\" w=0 h=0}\nr\n```\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImageFence(c.picture, c.alt), c.fence) << c.name;
}

}  // namespace
}  // namespace fz::apps
