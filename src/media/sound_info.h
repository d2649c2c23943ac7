// What the encoder needs to know of a file before streaming it: whether it has a picture, and
// for a sound file its cover and its tags.
#pragma once

#include <string>

#include "media/inspect.h"

namespace fz {

struct SoundInfo {
  bool hasPicture = true;  // a picture stream that is not cover art (or the file is unreadable)
  int coverStream = -1;    // the cover's number among the picture streams; -1 without one
  std::string title;
  std::string artist;
  bool operator==(const SoundInfo&) const = default;
};

// Describes the file with ffmpeg. A file that can't be described counts as a movie.
SoundInfo soundInfo(const std::string& path);

// The same from a description already made.
SoundInfo soundInfoOf(const Inspection& inspection);

// Writes picture stream n of the file (its cover) to a new "fizzmoot-*.png" file and returns
// its path; empty, and nothing left behind, when ffmpeg can't (30 s limit).
std::string extractCover(const std::string& path, int stream);

}  // namespace fz
