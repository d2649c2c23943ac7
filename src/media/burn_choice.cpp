/*
 * Maps the subtitle settings onto at most one burn source: a subtitle file, a text stream or a
 * picture stream of the movie. The source is found by the first track whose Key equals Burn.
 */
#include "media/burn_choice.h"

namespace fz {

BurnChoice burnChoice(const SubsSettings& settings, const std::vector<Track>& tracks) {
  BurnChoice choice;
  // Any other mode, or an empty Burn, gives the default choice: nothing set and chosenTrackGone
  // false.
  if (settings.Mode != "burn" || settings.Burn.empty()) return choice;
  for (const Track& track : tracks) {
    if (track.Key != settings.Burn) continue;
    choice.offset = settings.Offset;
    if (track.Kind == "file") {
      choice.subtitleFile = track.Path;
    } else if (track.Text) {
      choice.textStream = track.Index;
    } else {
      choice.pictureStream = track.Index;
    }
    return choice;
  }
  // Reached only when no track's key equals Burn.
  choice.chosenTrackGone = true;
  return choice;
}

}  // namespace fz
