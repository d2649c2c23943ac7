// Subtitle tracks as they are offered to guests, and the key of the cue cache.
#pragma once

#include <compare>
#include <string>
#include <vector>

#include "media/cue.h"
#include "util/json.h"

namespace fz {

struct SubTrack {
  std::string ID;  // the track's number in the offered list, "0", "1", ...
  std::string Label;
  std::string Lang;
  bool Default = false;   // guests without a remembered choice start with this track
  std::vector<Cue> Cues;  // not in the JSON form: guests fetch them on their own
  bool operator==(const SubTrack&) const = default;
};

// {"id", "label", "lang", "default"}, without the cues.
void to_json(Json& j, const SubTrack& track);

// The key of the cue cache: cues of one track of one movie at one offset.
struct CueKey {
  std::string path;   // the movie
  std::string track;  // the track's Key
  double offset = 0;  // the subtitle settings' offset
  auto operator<=>(const CueKey&) const = default;
};

}  // namespace fz
