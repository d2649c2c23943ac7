// The encoding tail that ends every encoder command.
#include <cstdint>

#include "media/stream_command.h"
#include "media/text_case.h"

namespace fz {
namespace {

// The bit rate's digits read as one number ("2500k" -> 2500), saturating instead of
// overflowing on absurd input.
int64_t bitRateDigits(const std::string& bitRate) {
  // Capped at 2^40 after each digit, so the products by 12 and 2 below stay far from int64
  // overflow.
  constexpr int64_t kCeiling = int64_t{1} << 40;
  int64_t n = 0;
  for (char c : bitRate) {
    if (c < '0' || c > '9') continue;
    n = n * 10 + (c - '0');
    if (n > kCeiling) n = kCeiling;
  }
  return n;
}

}  // namespace

std::vector<std::string> encodingArgs(const std::string& rtspAddress, const std::string& bitRate,
                                      const std::string& preset) {
  int64_t n = bitRateDigits(bitRate);
  // Any k in the rate, in either case, makes the derived limits kilobits; otherwise they are
  // megabits.
  std::string unit = lowerText(bitRate).find('k') != std::string::npos ? "k" : "m";
  // maxrate is 1.2 × and bufsize 2 × the rate in integer arithmetic, so "2500k" gives 3000k and
  // 5000k. There is one keyframe per 30 frames at 30 fps, with no scene-cut keyframes and no
  // B-frames, for low-latency RTSP over TCP.
  return {"-c:v",
          "libx264",
          "-preset",
          preset,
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
          bitRate,
          "-maxrate",
          std::to_string(n * 12 / 10) + unit,
          "-bufsize",
          std::to_string(n * 2) + unit,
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
          rtspAddress};
}

}  // namespace fz
