/*
 * Parses configuration durations by summing each number-and-unit pair in nanoseconds.
 */
#include "mediaserver/core/duration.h"

#include <cmath>
#include <string>

namespace fz::mediaserver {
namespace {

std::optional<double> unitNanoseconds(std::string_view unit) {
  if (unit == "ns") return 1.0;
  if (unit == "us" || unit == "\xC2\xB5s") return 1e3;
  if (unit == "ms") return 1e6;
  if (unit == "s") return 1e9;
  if (unit == "m") return 60e9;
  if (unit == "h") return 3600e9;
  return std::nullopt;
}

bool isDigitOrDot(char c) {
  return (c >= '0' && c <= '9') || c == '.';
}

}  // namespace

// Each pass reads a run of digits and dots as the number, then a run of anything else as the unit.
// "1m30s" gives 1 × 60e9 + 30 × 1e9 = 90e9 ns. A sign is not a digit, so "-1s" fails on an empty
// number.
std::optional<Duration> parseDuration(std::string_view text) {
  if (text == "0") return Duration::zero();
  if (text.empty()) return std::nullopt;
  double total = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t numberEnd = at;
    while (numberEnd < text.size() && isDigitOrDot(text[numberEnd]))
      ++numberEnd;
    // A number longer than 20 characters is refused before conversion, and so, on the next check,
    // is one with two dots.
    if (numberEnd == at || numberEnd - at > 20) return std::nullopt;
    std::string number(text.substr(at, numberEnd - at));
    if (number.find('.') != number.rfind('.')) return std::nullopt;
    size_t unitEnd = numberEnd;
    while (unitEnd < text.size() && !isDigitOrDot(text[unitEnd]))
      ++unitEnd;
    auto unit = unitNanoseconds(text.substr(numberEnd, unitEnd - numberEnd));
    if (!unit) return std::nullopt;
    total += std::stod(number) * *unit;
    at = unitEnd;
  }
  // The 1e18 cap keeps the rounded total inside int64_t nanoseconds.
  if (!std::isfinite(total) || total > 1e18) return std::nullopt;
  return Duration(static_cast<int64_t>(std::llround(total)));
}

}  // namespace fz::mediaserver
