/*
 * Writes a temporary copy of a subtitle file with every SRT time range moved by a given shift.
 * offsetSRT reads the whole regular file and hands the text to shiftSRTTimes unless the shift is
 * zero or not finite. It then writes the result through writeTempFile. A read or write failure
 * comes back in the returned error instead of a path.
 */
#include "media/offset_srt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "media/temp_file.h"

namespace fz {
namespace {

// Shifts far beyond any film are cut down, so the arithmetic can't overflow.
constexpr double kLongestShift = 1e9;  // seconds

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads exactly `count` digits at `at`.
std::optional<long long> digits(std::string_view s, size_t at, size_t count) {
  // The bound is checked first, so after a success the caller may index anything below at+count.
  if (at + count > s.size()) return std::nullopt;
  long long value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!isDigit(s[at + i])) return std::nullopt;
    value = value * 10 + (s[at + i] - '0');
  }
  return value;
}

// "HH:MM:SS,mmm" at `at`, in milliseconds.
std::optional<long long> srtTimeAt(std::string_view s, size_t at) {
  auto h = digits(s, at, 2);
  auto m = digits(s, at + 3, 2);
  auto sec = digits(s, at + 6, 2);
  auto ms = digits(s, at + 9, 3);
  // The separators are read only once all four digit groups have parsed, which proves at+12 lies
  // within the text. For example, "01:02:03,456" gives ((1*60+2)*60+3)*1000+456 = 3723456.
  if (!h || !m || !sec || !ms || s[at + 2] != ':' || s[at + 5] != ':' || s[at + 8] != ',')
    return std::nullopt;
  return ((*h * 60 + *m) * 60 + *sec) * 1000 + *ms;
}

std::string srtTime(long long ms) {
  // Times moved below zero are written as 00:00:00,000.
  ms = std::max(ms, 0LL);
  return fmt::format("{:02d}:{:02d}:{:02d},{:03d}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                     ms % 1000);
}

// The file's extension as it stands, with its dot; empty without one.
std::string ownExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot in a directory name does not count, and unlike ext() the case is kept as written.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// The bytes of a regular file, or nothing when it can't be read.
std::optional<std::string> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> bytes;
  // Directories and other non-regular files return nothing, and a failed read drops the bytes read
  // so far.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.emplace();
    char buffer[64 * 1024];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        bytes.reset();
        break;
      }
      if (n == 0) break;
      bytes->append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::string shiftSRTTimes(std::string_view text, long long milliseconds) {
  constexpr size_t kTime = 12;                  // "HH:MM:SS,mmm"
  constexpr std::string_view kArrow = " --> ";  // between the two times
  constexpr size_t kRange = 2 * kTime + kArrow.size();
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A range is tried only at a digit with room for all 29 characters; everything else is copied
    // byte by byte. A shift of -5000 turns "00:00:03,000 --> 00:00:06,000" into "00:00:00,000 -->
    // 00:00:01,000" and leaves other text unchanged.
    if (i + kRange <= text.size() && isDigit(text[i])) {
      auto from = srtTimeAt(text, i);
      auto to = srtTimeAt(text, i + kTime + kArrow.size());
      if (from && to && text.substr(i + kTime, kArrow.size()) == kArrow) {
        out += srtTime(*from + milliseconds);
        out += kArrow;
        out += srtTime(*to + milliseconds);
        i += kRange;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

ShiftedCopy offsetSRT(const std::string& path, double seconds) {
  std::optional<std::string> text = readWholeFile(path);
  if (!text) return {"", "can't read it"};

  std::string copy;
  if (seconds == 0 || !std::isfinite(seconds)) {
    copy = writeTempFile(ownExtension(path), *text);
  } else {
    seconds = std::clamp(seconds, -kLongestShift, kLongestShift);
    // For example, 1.2345 s becomes 1234 ms, and -0.0009 s becomes 0 yet still yields an ".srt"
    // copy.
    long long ms = static_cast<long long>(seconds * 1000);  // truncated to whole milliseconds
    copy = writeTempFile(".srt", shiftSRTTimes(*text, ms));
  }
  if (copy.empty()) return {"", "can't write the copy"};
  return {copy, ""};
}

}  // namespace fz
