// Timed subtitle texts as guests receive them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "media/tracks.h"
#include "util/json.h"

namespace fz {

// One timed text; its JSON form is the array [start, end, text].
struct Cue {
  double Start = 0;  // seconds
  double End = 0;    // seconds
  std::string Text;  // lines separated by line feeds
  bool operator==(const Cue&) const = default;
};

void to_json(Json& j, const Cue& cue);

// The cues of WebVTT text, sorted by start (then end). Blocks without a timing line or
// without text give none; markup, style overrides and the common entities are removed.
std::vector<Cue> parseWebVTT(std::string_view text);

// "1:02:03.500" -> 3723.5, "02:03.500" -> 123.5; a part that is no number counts as 0.
double vttSeconds(std::string_view text);

// The cues of a text track of the movie (or of its subtitle file), each moved by the offset
// in seconds. ffmpeg converts the track to WebVTT within 300 s; picture tracks and tracks it
// can't convert give none.
std::vector<Cue> cues(const Track& track, const std::string& moviePath, double offset);

}  // namespace fz
