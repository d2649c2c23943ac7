/*
 * Checks shiftSRTTimes, which moves every SRT time range in a text by some milliseconds. Also
 * checks offsetSRT, which writes a shifted copy of a subtitle file into the temp folder and
 * returns its path or an error. The OffsetSRT fixture records each copy's path and deletes them
 * all in TearDown.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "media/offset_srt.h"
#include "media/temp_file.h"
#include "stream_test_support.h"
#include "temp_folder.h"

namespace fz {
namespace {

using namespace std::string_literals;

TEST(ShiftSRTTimes, MovesEveryRangeAndNeverBelowZero) {
  struct Case {
    std::string name;
    std::string text;
    long long ms;
    std::string shifted;
  };
  // A range is two stamps joined by " --> " with its spaces. Each stamp has two or more hour
  // digits, two-digit minutes and seconds, a comma and three-digit milliseconds; anything else is
  // left alone. Times below zero become zero, and hours grow past 99. Minutes and seconds over 59
  // are counted through: 99 min 99.999 s plus 1 ms is 6040 s, or 01:40:40,000. Bytes that aren't
  // valid text pass through unchanged.
  const Case cases[] = {
      {"later", "1\n00:00:03,000 --> 00:00:04,500\nHi\n", 2500,
       "1\n00:00:05,500 --> 00:00:07,000\nHi\n"},
      {"earlier, stopping at zero", "1\n00:00:03,000 --> 00:00:06,000\nHi\n", -5000,
       "1\n00:00:00,000 --> 00:00:01,000\nHi\n"},
      {"over the hour", "00:59:59,900 --> 01:00:00,100", 200, "01:00:00,100 --> 01:00:00,300"},
      {"past 99 hours", "99:59:59,999 --> 99:59:59,999", 1, "100:00:00,000 --> 100:00:00,000"},
      {"carriage returns stay", "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n", 1000,
       "1\r\n00:00:02,000 --> 00:00:03,000\r\nx\r\n"},
      {"broken times are left alone",
       "00:00:1,000 --> 00:00:02,000\n00:00:01.000 --> 00:00:02.000\n00:00:01,000-->00:00:02,000\n"
       "00:00:01,00 --> 00:00:02,000",
       1000,
       "00:00:1,000 --> 00:00:02,000\n00:00:01.000 --> 00:00:02.000\n00:00:01,000-->00:00:02,000\n"
       "00:00:01,00 --> 00:00:02,000"},
      {"minutes and seconds past 59 are read as they stand", "00:99:99,999 --> 00:00:00,000", 1,
       "01:40:40,000 --> 00:00:00,001"},
      {"a range inside a longer number", "100:00:01,000 --> 00:00:02,000", 1000,
       "100:00:02,000 --> 00:00:03,000"},
      {"odd bytes pass through", "\xff\xfe\x00\x01 00:00:01,000 --> 00:00:02,000 \xe9"s, -500,
       "\xff\xfe\x00\x01 00:00:00,500 --> 00:00:01,500 \xe9"s},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shiftSRTTimes(c.text, c.ms), c.shifted) << c.name;
}

class OffsetSRT : public testing::Test {
 protected:
  void TearDown() override { removeTempFiles(made_); }
  // Records the copy's path so TearDown deletes it, then returns that path for reading.
  std::string keep(const ShiftedCopy& copy) {
    made_.push_back(copy.path);
    return copy.path;
  }
  test::TempFolder folder_;
  std::vector<std::string> made_;
};

TEST_F(OffsetSRT, WritesAShiftedCopyNamedSrt) {
  std::string file = folder_.write("Movie.en.SRT", "1\n00:00:03,000 --> 00:00:04,000\nHi\n");
  // Both stamps fall below zero after the -5.0009 s shift, so both become 00:00:00,000. The copy
  // is named .srt even though the source ends in .SRT.
  ShiftedCopy copy = offsetSRT(file, -5.0009);
  EXPECT_EQ(copy.error, "");
  std::string path = keep(copy);
  EXPECT_EQ(std::filesystem::path(path).extension(), ".srt");
  EXPECT_EQ(std::filesystem::path(path).parent_path().string(), tempFolder());
  EXPECT_EQ(test::readFile(path), "1\n00:00:00,000 --> 00:00:00,000\nHi\n");
  // The original is untouched.
  EXPECT_EQ(test::readFile(file), "1\n00:00:03,000 --> 00:00:04,000\nHi\n");
}

TEST_F(OffsetSRT, WithoutAShiftCopiesTheBytesUnderTheirOwnExtension) {
  std::string bytes(
      "\xff\xfe"
      "0\x00"
      "0\x00:\x00",
      8);  // UTF-16 text: no ranges to see
  // With a shift of zero, the bytes are copied untouched and the extension is kept as written,
  // here ".VTT".
  std::string file = folder_.write("movie.Fr.VTT", bytes);
  std::string path = keep(offsetSRT(file, 0));
  EXPECT_EQ(std::filesystem::path(path).extension(), ".VTT");
  EXPECT_EQ(test::readFile(path), bytes);

  std::string ass =
      folder_.write("movie.ass", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi");
  // A nonzero shift on a non-SRT file still gives a ".srt" copy, with the text unchanged since it
  // holds no SRT ranges.
  std::string shifted = keep(offsetSRT(ass, 3));
  EXPECT_EQ(std::filesystem::path(shifted).extension(), ".srt");
  EXPECT_EQ(test::readFile(shifted), test::readFile(ass));

  std::string empty = folder_.write("empty.srt", "");
  // An empty file gives an empty copy, not an error.
  EXPECT_EQ(test::readFile(keep(offsetSRT(empty, 1))), "");
}

TEST_F(OffsetSRT, FilesThatCantBeReadGiveAnError) {
  EXPECT_EQ(offsetSRT(folder_.file("gone.srt"), 1).error, "can't read it");
  // A folder fails the same way as a missing file.
  EXPECT_EQ(offsetSRT(folder_.path(), 1).error, "can't read it");
  EXPECT_EQ(offsetSRT(folder_.file("gone.srt"), 1).path, "");
}

}  // namespace
}  // namespace fz
