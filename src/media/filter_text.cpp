#include "media/filter_text.h"

#include <cmath>

#include <fmt/format.h>

namespace fz {

// A filter's text passes two parsers: the graph's, which takes '...' literally and drops the
// quotes, then the filter's option parser, which reads \x as x and stops a value at ":".
// Inside the graph's quotes only a quote needs care: it is written as '\'' there (close,
// escaped quote, reopen), and as \' for the option parser behind it.
std::string filterPath(const std::string& path) {
  std::string out;
  out.reserve(path.size() + 8);
  for (char c : path) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ':':
        out += "\\:";
        break;
      case '\'':
        out += "\\'\\''";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string soundShift(double seconds) {
  if (!std::isfinite(seconds)) return {};
  long long ms = std::llround(seconds * 1000);
  if (ms > 0) return fmt::format("adelay=delays={}:all=1", ms);
  if (ms < 0) return fmt::format("atrim=start={:.3f},asetpts=PTS-STARTPTS", -ms / 1000.0);
  return {};
}

}  // namespace fz
