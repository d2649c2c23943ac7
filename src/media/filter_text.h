// Pieces of ffmpeg filter graphs made from outside values.
#pragma once

#include <string>

namespace fz {

// A path made safe to stand between single quotes as a filter's option value
// ("subtitles='%s'"): backslashes and colons are escaped for the option parser, and a single
// quote closes the graph's quoting, stands escaped, and reopens it.
std::string filterPath(const std::string& path);

// The sound filter that moves the sound by the seconds (positive: later), or empty when the
// shift rounds to 0 ms.
std::string soundShift(double seconds);

}  // namespace fz
