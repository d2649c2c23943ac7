/*
 * Turns seconds and byte counts into the short texts shown in the window and the log.
 */
#include "media/format.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace fz {

std::string formatTime(double seconds) {
  // Unknown or negative lengths show as nothing played yet.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Kept below the int64 maximum so the cast stays defined; 3909.7 s shows as 1:05:09.
  seconds = std::min(seconds, 9.2e18);
  auto s = static_cast<int64_t>(seconds);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

std::string formatBytes(int64_t bytes) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  constexpr int64_t kGiB = int64_t{1} << 30;
  if (bytes >= kGiB) return fmt::format("{:.1f} GB", static_cast<double>(bytes) / kGiB);
  // Below 1 MiB sizes show in whole KB of 1024 bytes, never under 1, so 0 bytes shows as "1 KB".
  // Larger sizes use 2^20 and 2^30 as divisors.
  if (bytes < kMiB) return fmt::format("{} KB", std::max<int64_t>(bytes / 1024, 1));
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / kMiB);
}

}  // namespace fz
