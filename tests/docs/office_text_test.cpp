/*
 * Checks how zarnOf rewrites Markdown for a "write", "deck" or "sheet" viewer, looking up pictures
 * through a function that maps a target path to a stored picture. The parameter table runs one
 * input through each rule: newline clean-up, front matter, slide breaks, rules, pictures, fences
 * and table extraction. Separate tests pin the helpers it uses: sheetOf's cell limit, headValue's
 * reading of front-matter keys, and splitCells' handling of escaped pipes.
 */
#include "docs/office_text.h"

#include <gtest/gtest.h>

#include <map>

namespace fz {
namespace {

struct ZarnCase {
  std::string name;
  std::string viewer;
  std::string markdown;
  std::string text;
};

void PrintTo(const ZarnCase& c, std::ostream* out) {
  *out << c.name;
}

// Pictures "media/a.png" and "media/b.png" are in the store; everything else is not.
std::optional<apps::Picture> stored(const std::string& target) {
  static const std::map<std::string, apps::Picture> store = {
      {"media/a.png", {"asset:00000000000000a1", 4, 3, 0, ""}},
      {"media/b.png", {"asset:00000000000000b2", 10, 20, 0, ""}}};
  auto found = store.find(target);
  if (found == store.end()) return std::nullopt;
  return found->second;
}

class ZarnOfTest : public testing::TestWithParam<ZarnCase> {};

TEST_P(ZarnOfTest, RewritesForTheViewer) {
  const ZarnCase& c = GetParam();
  EXPECT_EQ(zarnOf(c.markdown, c.viewer, stored), c.text);
}

// Worked cases. Carriage returns are dropped and trailing blank lines shrink to one newline. Five
// or more dashes become "--- {.rule}" in write and vanish in decks. Double quotes in alt text turn
// into single quotes. In sheets, body cells that start with = or ' gain a leading quote, while
// header cells are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZarnOfTest,
    testing::Values(
        ZarnCase{"plain_text_ends_in_one_newline", "write", "Hello\r\nworld\r\n\r\n\r\n",
                 "Hello\nworld\n"},
        ZarnCase{"front_matter_title_and_author", "write",
                 "---\ntitle: \"A *bold* \\\"plan\\\"\"\nauthor: 'Ann  Lee'\n---\n\nBody\n",
                 "# A \\*bold\\* \"plan\" {.title}\n\n*Ann Lee*\n\nBody\n"},
        ZarnCase{"front_matter_without_title_is_dropped", "write", "---\nauthor: Ann\n---\nBody\n",
                 "Body\n"},
        ZarnCase{"deck_title_slide_then_a_slide_per_heading", "deck",
                 "---\ntitle: Talk\nauthor: Ann\n---\n# One\n\ntext\n\n## Two\n\n### Three\n",
                 "## Talk {.title}\n\nAnn\n\n---\n\n## One\n\ntext\n\n---\n\n## Two\n\n### "
                 "Three\n"},
        ZarnCase{"deck_first_heading_starts_no_slide_break", "deck", "# One\n\n# Two\n",
                 "## One\n\n---\n\n## Two\n"},
        ZarnCase{"rule_outside_decks", "write", "a\n\n-----  \n\nb\n", "a\n\n--- {.rule}\n\nb\n"},
        ZarnCase{"three_dashes_are_no_rule", "write", "a\n\n---\n", "a\n\n---\n"},
        ZarnCase{"rule_dropped_in_decks", "deck", "a\n\n-----\n\nb\n", "a\n\nb\n"},
        ZarnCase{"standalone_picture_and_repeated_caption", "write",
                 "Before\n\n![A \"cat\"](media/a.png)\n\nA \"cat\"\n\nAfter\n",
                 "Before\n\n```image {alt=\"A 'cat'\" w=4 h=3}\nasset:00000000000000a1\n```\n\n"
                 "After\n"},
        ZarnCase{"picture_with_text_on_its_line", "write",
                 "See  ![x](<media/b.png> \"title\")  here\n",
                 "See here\n\n```image {alt=\"x\" w=10 h=20}\nasset:00000000000000b2\n```\n"},
        ZarnCase{"two_pictures_on_a_line", "write", "![a](media/a.png)![b](media/b.png)\n",
                 "```image {alt=\"a\" w=4 h=3}\nasset:00000000000000a1\n```\n\n```image "
                 "{alt=\"b\" w=10 h=20}\nasset:00000000000000b2\n```\n"},
        ZarnCase{"picture_not_found_keeps_its_alt", "write", "![gone](media/none.png)\n", "gone\n"},
        ZarnCase{"pictures_in_lists_quotes_and_rows_keep_only_alt", "write",
                 "- ![a](media/a.png) item\n> ![b](media/b.png)\n| ![a](media/a.png) |\n"
                 "12) ![a](media/a.png)\n",
                 "- a item\n> b\n| a |\n12) a\n"},
        ZarnCase{"blank_runs_kept_inside_fences", "write",
                 "a\n\n\n\nb\n```\nx\n\n\n\ny\n```\n\n\nc\n",
                 "a\n\nb\n```\nx\n\n\n\ny\n```\n\nc\n"},
        ZarnCase{"sheet_uses_the_first_table", "sheet",
                 "Intro\n\n| Name | Sum |\n|:----|---:|\n| =A1 | 'q |\n| a\\|b | 2 |\n\nText\n\n| "
                 "Other |\n",
                 "Name | Sum\n--- | ---\n'=A1 | ''q\na\\|b | 2\n"},
        ZarnCase{"sheet_header_formula_left_alone", "sheet", "| =SUM | b |\n| c | d |\n",
                 "=SUM | b\n--- | ---\nc | d\n"},
        ZarnCase{"sheet_without_a_table", "sheet", "just text\n", ""}),
    [](const testing::TestParamInfo<ZarnCase>& info) { return info.param.name; });

// Thirty cells in one row: the output row must end at c26, and c27 must not appear anywhere.
TEST(SheetOf, KeepsTheFirst26CellsOfARow) {
  std::string row = "|";
  for (int i = 1; i <= 30; ++i)
    row += " c" + std::to_string(i) + " |";
  std::string sheet = sheetOf(row + "\n");
  EXPECT_EQ(sheet.substr(0, sheet.find('\n')).ends_with("c25 | c26"), true) << sheet;
  EXPECT_EQ(sheet.find("c27"), std::string::npos);
}

// Expected readings: trailing spaces trimmed, matching quotes removed and unescaped, a lone or
// mismatched quote kept as written, the key matched whole so "titles" is not "title", and the
// first of two lines winning.
TEST(HeadValue, ReadsTheFirstLineOfTheKey) {
  struct Case {
    std::string block, key, value;
  };
  for (const Case& c :
       std::vector<Case>{{"title: Plain  \n", "title", "Plain"},
                         {"subtitle: x\ntitle: \"Quoted \\\"it\\\"\"\n", "title", "Quoted \"it\""},
                         {"title: 'single'\n", "title", "single"},
                         {"title: \"\n", "title", "\""},
                         {"title: \"mixed'\n", "title", "\"mixed'"},
                         {"titles: no\n", "title", ""},
                         {"author: a\n", "title", ""},
                         {"title: one\ntitle: two\n", "title", "one"}}) {
    EXPECT_EQ(headValue(c.block, c.key), c.value) << c.block;
  }
}

// An escaped pipe stays in its cell. In the second case the backslash is itself escaped, so the
// pipe after it splits the cells.
TEST(SplitCells, KeepsEscapesAndTrims) {
  EXPECT_EQ(splitCells(" a | b\\|c |  d "), (std::vector<std::string>{"a", "b\\|c", "d"}));
  EXPECT_EQ(splitCells("x\\\\| y"), (std::vector<std::string>{"x\\\\", "y"}));
}

}  // namespace
}  // namespace fz
