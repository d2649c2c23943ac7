// What a media file holds, and whether it can be played.
#pragma once

#include <string>

namespace fz {

struct Probe {
  double Duration = 0;
  std::string Video;  // codec of the first picture stream that is not cover art
  std::string Audio;  // codec of the first sound stream
  std::string Error;  // empty when the file can be played
};

Probe probe(const std::string& path);

// A sound stream, or a picture stream lasting at least a second.
bool playable(const std::string& path);

}  // namespace fz
