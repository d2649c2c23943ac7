// Durations written the way the configuration writes them ("1s", "200ms", "1m30s").
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace fz::mediaserver {

using Duration = std::chrono::nanoseconds;

// Parses a sequence of decimal numbers each followed by a unit (ns, us, µs, ms, s, m, h).
// A bare "0" is zero. Returns nothing for anything else, including negative values.
std::optional<Duration> parseDuration(std::string_view text);

}  // namespace fz::mediaserver
