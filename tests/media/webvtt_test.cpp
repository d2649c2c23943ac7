/*
 * Checks the WebVTT time reader and the cue parser against tables of inputs and expected results.
 * Each row carries its text or a label, which is streamed into the failure message. A last test
 * feeds the parser a megabyte of unclosed tags and a run of arbitrary bytes. It asks only that the
 * one cue is still found and that any cues returned can be dumped as JSON.
 */
#include <gtest/gtest.h>

#include "media/cue.h"

namespace fz {
namespace {

TEST(VttSeconds, ReadsEachPartInSixties) {
  struct Case {
    std::string text;
    double seconds;
  };
  // Parts are read right to left in sixties, so 1:02:03.500 is 3600 + 120 + 3.5 = 3723.5. A field
  // that is not a number counts as zero, so x:01.000 gives 1 and 01:zz gives 60.
  const Case cases[] = {
      {"1:02:03.500", 3723.5}, {"02:03.500", 123.5},
      {"00:00.000", 0},        {"100:00:00.001", 360000.001},
      {"12.25", 12.25},        {"x:01.000", 1},
      {"01:zz", 60},           {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(vttSeconds(c.text), c.seconds) << c.text;
}

TEST(ParseWebVTT, ReadsBlocksAsTheyCome) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<Cue> cues;
  };
  // Unlike vttSeconds, the parser drops a whole timing line whose times are malformed, have two
  // fractional digits or lack the spaces around the arrow. Such blocks vanish, as do NOTE blocks
  // and cues left empty once markup is stripped.
  const Case cases[] = {
      {"ffmpeg's output",
       "WEBVTT\n\n00:01.000 --> 00:02.500\nHello\n\n00:03.000 --> 00:04.000\nTwo\nlines\n",
       {{1, 2.5, "Hello"}, {3, 4, "Two\nlines"}}},
      {"a cue number before the timing, hours, settings after it",
       "WEBVTT\n\n7\n01:00:01.000 --> 01:00:02.000 align:start position:10%\nLate\n",
       {{3601, 3602, "Late"}}},
      {"markup, style overrides and entities",
       "00:01.000 --> 00:02.000\n<i>Tom</i> &amp; <b>Jerry</b> {\\an8}&lt;3&gt;&nbsp;!\n",
       {{1, 2, "Tom & Jerry <3> !"}}},
      {"entities are replaced once",
       "00:01.000 --> 00:02.000\n&amp;lt; <> {x}\n",
       {{1, 2, "&lt; <> {x}"}}},
      {"carriage returns and blank lines with blanks",
       "WEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nA\r\n  \t \r\n00:03.000 --> 00:04.000\r\nB\r\n",
       {{1, 2, "A"}, {3, 4, "B"}}},
      {"a block without text or without timing gives nothing",
       "00:01.000 --> 00:02.000\n<i></i>\n\nNOTE just words\n\n00:05.000 --> 00:06.000\n   \n",
       {}},
      {"broken times are no timing",
       "00:0x.000 --> 00:02.000\nbad\n\n00:01.00 --> 00:02.000\nshort\n\n00:01.000-->00:02.000\n"
       "tight\n\n00:01.000 --> 00:03.000\ngood\n",
       {{1, 3, "good"}}},
      {"sorted by start, then end",
       "00:05.000 --> 00:06.000\nc\n\n00:01.000 --> 00:04.000\nb\n\n00:01.000 --> 00:02.000\na\n",
       {{1, 2, "a"}, {1, 4, "b"}, {5, 6, "c"}}},
      {"bytes that are not UTF-8 become replacement characters",
       "00:01.000 --> 00:02.000\nCaf\xe9 \xc3\xa9t\xc3\n",
       {{1, 2, "Caf\uFFFD \u00e9t\uFFFD"}}},
      {"nothing at all", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseWebVTT(c.text), c.cues) << c.name;
}

TEST(ParseWebVTT, SurvivesHugeAndOddInput) {
  // 1 << 20 is 1,048,576 '<' characters that never close into a tag.
  std::string text = "00:01.000 --> 00:02.000\n" + std::string(1 << 20, '<') + "\n";
  EXPECT_EQ(parseWebVTT(text).size(), 1u);
  std::string binary;
  // Because 37 is odd, each run of 256 values of i gives every byte value once, so the 4096 bytes
  // hold each value sixteen times.
  for (int i = 0; i < 4096; ++i)
    binary += static_cast<char>(i * 37 % 256);
  // Whatever text survives the arbitrary bytes must dump as JSON without throwing.
  for (const Cue& cue : parseWebVTT(binary))
    EXPECT_NO_THROW(Json(cue).dump());
}

}  // namespace
}  // namespace fz
