// A subtitle file's copy with its times moved, for burning it into the picture.
#pragma once

#include <string>
#include <string_view>

namespace fz {

struct ShiftedCopy {
  std::string path;   // the new temporary file; empty on failure
  std::string error;  // "can't read it", "can't write the copy"
};

// Copies the subtitle file to a new temporary file with every SRT time range moved by the
// seconds (never below 0), named "fizzmoot-*.srt". Without a shift the bytes are copied as
// they are, under the file's own extension. Text without SRT ranges (WebVTT, ASS) is copied
// unchanged apart from the name.
ShiftedCopy offsetSRT(const std::string& path, double seconds);

// The text with every "HH:MM:SS,mmm --> HH:MM:SS,mmm" moved by the milliseconds.
std::string shiftSRTTimes(std::string_view text, long long milliseconds);

}  // namespace fz
