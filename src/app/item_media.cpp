// Choosing an entry's sound track and finding its subtitle tracks, remembered in the entry.
#include <algorithm>

#include "app/app.h"
#include "media/languages.h"

namespace fz {

std::optional<AudioTrack> App::audio(Item& item) {
  // The tracks are probed once per entry and saved; later calls pick again from the stored list
  // with the current language.
  if (!item.Audio) {
    item.Audio = audioTracks(item.Path);
    save();
  }
  return pickAudio(*item.Audio, language_);
}

int App::audioTrack(Item& item) {
  std::optional<AudioTrack> track = audio(item);
  // Zero when there is nothing to choose between: no track, or only one.
  if (!track || item.Audio->size() < 2) return 0;
  std::string name = languageName(track->Lang);
  log("Playing the " + (name.empty() ? std::string("default") : name) + " audio.");
  return track->Index;
}

std::vector<Track> App::tracks(Item& item) {
  if (item.isDocument()) return {};
  bool filled = false;
  // Searched once per entry, including the extra files named in its subtitle settings.
  if (!item.Subtitles) {
    item.Subtitles =
        findTracks(item.Path, item.Subs ? item.Subs->Files : std::vector<std::string>{});
    filled = true;
  }
  if (!item.Subs) item.Subs = SubsSettings{};
  // Only on that first search is "off" turned to "viewers" when a text track exists, so a later
  // choice of "off" stays.
  if (filled && item.Subs->Mode == "off" &&
      std::any_of(item.Subtitles->begin(), item.Subtitles->end(),
                  [](const Track& t) { return t.Text; }))
    item.Subs->Mode = "viewers";
  if (filled) save();
  return *item.Subtitles;
}

}  // namespace fz
