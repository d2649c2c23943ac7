// Which subtitle track, if any, the encoder draws into the picture.
#pragma once

#include <string>
#include <vector>

#include "media/subs_settings.h"
#include "media/tracks.h"

namespace fz {

// At most one of the file and the two stream numbers is set.
struct BurnChoice {
  std::string subtitleFile;  // a subtitle file to draw
  int textStream = -1;       // a text subtitle stream of the movie, by its number
  int pictureStream = -1;    // a picture subtitle stream of the movie, laid over the picture
  double offset = 0;         // seconds added to every subtitle time
  // The settings name a track the movie no longer has; the caller logs that it plays
  // without subtitles.
  bool chosenTrackGone = false;
  bool operator==(const BurnChoice&) const = default;
};

// What to burn in for an entry with these settings and tracks: the track named by `Burn`
// when the mode is "burn", otherwise nothing.
BurnChoice burnChoice(const SubsSettings& settings, const std::vector<Track>& tracks);

}  // namespace fz
