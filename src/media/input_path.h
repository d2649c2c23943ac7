// Paths handed to ffmpeg as inputs.
#pragma once

#include <string>

namespace fz {

// The absolute form of a local path, so that ffmpeg never reads a relative name as an option
// ("-i") or a protocol ("concat:x"); absolute paths and empty text are returned unchanged.
std::string ffmpegInput(const std::string& path);

}  // namespace fz
