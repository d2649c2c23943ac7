/*
 * Checks the text form of box rules: encodeRules writes the header "fizzmoot-box 1" and then one
 * rule per line, and parseRules gives back BoxRules or an error quoting the bad line. Round trips
 * must return equal rules whatever bytes the paths hold. Encoding drops ports outside 1 to 65535,
 * and parsing refuses anything not in that exact form.
 */
#include "site/box_rules.h"

#include <gtest/gtest.h>

namespace fz {
namespace {

TEST(BoxRules, EncodeThenParseGivesTheSameRules) {
  // Fields in order: programs, readable, writable, connect ports, bind ports, bindAnyPort, udp.
  const std::vector<BoxRules> cases = {
      {},
      {{"/usr/bin/ffmpeg"}, {"/media/a movie.mp4"}, {"/tmp/out"}, {8554}, {}, false, true},
      {{"/bin/probe", "/usr/bin/dash"}, {"/r1", "/r2"}, {"/w"}, {1, 65535}, {8765}, false, false},
      {{"/x"}, {"/odd%name", "/line\nbreak", "/tab\there", "/del\x7f"}, {}, {}, {}, true, true},
      {{"/x"}, {"/caf\xc3\xa9", "/not-utf8-\xff"}, {}, {}, {}, false, true},
  };
  for (const BoxRules& rules : cases) {
    std::string text = encodeRules(rules);
    // The rules travel as one command-line argument, and an argument cannot hold a NUL byte.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    ParsedRules parsed = parseRules(text);
    ASSERT_TRUE(parsed.rules) << parsed.error << "\n" << text;
    EXPECT_EQ(*parsed.rules, rules) << text;
  }
}

TEST(BoxRules, EncodingIsOneRulePerLine) {
  BoxRules rules{{"/bin/p"}, {"/a%b"}, {"/w"}, {8554}, {8765}, true, false};
  // bindAnyPort true adds "bind any", udp false adds "udp no", '%' becomes %25 so it can't be read
  // as an escape, and no newline ends the text.
  EXPECT_EQ(encodeRules(rules),
            "fizzmoot-box 1\nprogram /bin/p\nread /a%25b\nwrite /w\nconnect 8554\nbind 8765\n"
            "bind any\nudp no");
}

TEST(BoxRules, PortsOutsideTheRangeAreLeftOut) {
  BoxRules rules;
  // Only 80 lies in 1 to 65535, so one connect line is kept and no bind line is written at all.
  rules.connectPorts = {0, 80, 65536, -1};
  rules.bindPorts = {70000};
  EXPECT_EQ(encodeRules(rules), "fizzmoot-box 1\nconnect 80");
}

TEST(BoxRules, ParseRefusesAnythingElse) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A bad or missing header gives "not box rules". Any later bad line gives "bad box rule: " plus
  // that line, including the empty line a trailing newline leaves behind.
  const Case cases[] = {
      {"", "not box rules"},
      {"fizzmoot-box 2\nread /a", "not box rules"},
      {"read /a", "not box rules"},
      {"fizzmoot-box 1\nread relative/path", "bad box rule: read relative/path"},
      {"fizzmoot-box 1\nread ", "bad box rule: read "},
      {"fizzmoot-box 1\nread", "bad box rule: read"},
      {"fizzmoot-box 1\nexec /bin/sh", "bad box rule: exec /bin/sh"},
      {"fizzmoot-box 1\nread /a%2", "bad box rule: read /a%2"},
      {"fizzmoot-box 1\nread /a%zz", "bad box rule: read /a%zz"},
      {"fizzmoot-box 1\nread /a%00b", "bad box rule: read /a%00b"},
      {"fizzmoot-box 1\nread /a\tb", "bad box rule: read /a\tb"},
      {"fizzmoot-box 1\nwrite %2Eetc", "bad box rule: write %2Eetc"},
      {"fizzmoot-box 1\nconnect 0", "bad box rule: connect 0"},
      {"fizzmoot-box 1\nconnect 65536", "bad box rule: connect 65536"},
      {"fizzmoot-box 1\nconnect 80x", "bad box rule: connect 80x"},
      {"fizzmoot-box 1\nconnect -5", "bad box rule: connect -5"},
      {"fizzmoot-box 1\nconnect 000080", "bad box rule: connect 000080"},
      {"fizzmoot-box 1\nbind all", "bad box rule: bind all"},
      {"fizzmoot-box 1\nudp yes", "bad box rule: udp yes"},
      {"fizzmoot-box 1\n", "bad box rule: "},
      {"fizzmoot-box 1\nread /a\n", "bad box rule: "},
  };
  for (const Case& c : cases) {
    ParsedRules parsed = parseRules(c.text);
    EXPECT_FALSE(parsed.rules) << c.text;
    EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

TEST(BoxRules, ParseReadsEscapesInEitherCase) {
  ParsedRules parsed = parseRules("fizzmoot-box 1\nread /a%0ab%25\nwrite /c%0Ad");
  ASSERT_TRUE(parsed.rules) << parsed.error;
  EXPECT_EQ(parsed.rules->readable, std::vector<std::string>{"/a\nb%"});
  EXPECT_EQ(parsed.rules->writable, std::vector<std::string>{"/c\nd"});
}

}  // namespace
}  // namespace fz
