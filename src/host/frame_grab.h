// A still of the showing movie at a position: one PNG from ffmpeg on standard output, its
// pixels made square and at most 1280 wide, in the encoder's box with nowhere to write.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "apps/movie.h"

namespace fz {

inline constexpr auto kGrabLimit = std::chrono::seconds(15);
inline constexpr const char* kNothingShowing = "no movie is playing";

// The encoder's arguments, in order.
std::vector<std::string> frameGrabArgs(const std::string& path, double position);

// Runs the grab. On failure the error reads "no frame: " and the reason, which ffmpeg's own
// last complaint gives when it printed one.
apps::Movie::Frame grabFrame(const std::string& path, const std::string& title, double position);

}  // namespace fz
