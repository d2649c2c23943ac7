/*
 * Checks encodingArgs, the tail each stream command ends with: H.264 video, Opus sound and RTSP
 * over TCP to the given address, with the bit rate and preset passed in and the peak rate and
 * buffer derived from the bit rate.
 */
#include <gtest/gtest.h>

#include "media/stream_command.h"

namespace fz {
namespace {

TEST(EncodingArgs, TheWholeTail) {
  // With -r 30, -g 30 and -keyint_min 30 each second starts with a keyframe, and -sc_threshold 0
  // keeps scene cuts from adding more.
  std::vector<std::string> want = {"-c:v",
                                   "libx264",
                                   "-preset",
                                   "veryfast",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-profile:v",
                                   "main",
                                   "-level",
                                   "3.1",
                                   "-bf",
                                   "0",
                                   "-tune",
                                   "zerolatency",
                                   "-r",
                                   "30",
                                   "-g",
                                   "30",
                                   "-keyint_min",
                                   "30",
                                   "-sc_threshold",
                                   "0",
                                   "-b:v",
                                   "2500k",
                                   "-maxrate",
                                   "3000k",
                                   "-bufsize",
                                   "5000k",
                                   "-c:a",
                                   "libopus",
                                   "-b:a",
                                   "128k",
                                   "-ac",
                                   "2",
                                   "-ar",
                                   "48000",
                                   "-f",
                                   "rtsp",
                                   "-rtsp_transport",
                                   "tcp",
                                   "rtsp://127.0.0.1:8554/live"};
  EXPECT_EQ(encodingArgs("rtsp://127.0.0.1:8554/live", "2500k", "veryfast"), want);
  // The length is fixed at 41, which the card tests rely on when they count back from the end.
  EXPECT_EQ(want.size(), 41u);
}

TEST(EncodingArgs, RatesFollowTheBitRate) {
  struct Case {
    std::string bitRate, maxRate, buffer;
  };
  // Indexes 23, 25 and 27 hold the values after -b:v, -maxrate and -bufsize. The digits are read
  // as one whole number, times 12 ÷ 10 for the peak and times 2 for the buffer: "1.5m" reads 15
  // and gives 18 and 30, while "fast" has no digits and gives 0. The unit is "k" only when the
  // rate has one.
  const Case cases[] = {
      {"6000k", "7200k", "12000k"},
      {"2500K", "3000k", "5000k"},  // the unit is found in any case
      {"3M", "3m", "6m"},           // 3 × 12 ÷ 10 in whole numbers
      {"4", "4m", "8m"},            // no "k": megabits
      {"1.5m", "18m", "30m"},       // only the digits count
      {"fast", "0m", "0m"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = encodingArgs("rtsp://h/p", c.bitRate, "fast");
    ASSERT_EQ(args.size(), 41u);
    EXPECT_EQ(args[23], c.bitRate);
    EXPECT_EQ(args[25], c.maxRate) << c.bitRate;
    EXPECT_EQ(args[27], c.buffer) << c.bitRate;
  }
}

}  // namespace
}  // namespace fz
