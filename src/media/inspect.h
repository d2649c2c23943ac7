// ffmpeg's own description of an input, and the reading of it.
#pragma once

#include <string>
#include <vector>

namespace fz {

// One stream line of the description.
struct StreamInfo {
  std::string Kind;  // "Video", "Audio", "Subtitle", ...
  std::string Codec;
  std::string Lang;
  std::string Title;
  bool Default = false;
  bool Forced = false;
  bool Cover = false;
};

struct Inspection {
  std::string title;
  std::string artist;
  std::vector<StreamInfo> streams;
  std::string error;  // empty when ffmpeg could read the input
  double duration = 0;
};

// Runs ffmpeg on the input with no output (30 s limit) and reads what it prints.
Inspection inspect(const std::string& path);

// Reads ffmpeg's printed description.
Inspection parseInspect(const std::string& output);

}  // namespace fz
