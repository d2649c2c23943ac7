// Offering the starting movie's text subtitles to the guests.
#include <algorithm>

#include "app/app.h"
#include "media/languages.h"

namespace fz {

void App::offerSubtitles(Item& item) {
  if (item.isDocument()) return;
  // Items lacking subtitle settings get default ones here; only the "viewers" mode goes on to
  // offer tracks.
  if (!item.Subs) item.Subs = SubsSettings{};
  if (item.Subs->Mode != "viewers") return;
  std::vector<Track> offered;
  for (const Track& t : tracks(item))
    if (t.Text) offered.push_back(t);
  // Stable: tracks in the app's language move to the front, and the rest keep their order from
  // tracks().
  std::stable_sort(offered.begin(), offered.end(), [this](const Track& a, const Track& b) {
    return sameLanguage(a.Lang, language_) && !sameLanguage(b.Lang, language_);
  });
  std::string defaultKey;
  std::optional<AudioTrack> sound = audio(item);
  // The first non-forced track in the app's language becomes the default only when the sound's
  // language is known, is not "und", and differs from the app's.
  if (sound && !sound->Lang.empty() && sound->Lang != "und" &&
      !sameLanguage(sound->Lang, language_)) {
    for (const Track& t : offered)
      if (sameLanguage(t.Lang, language_) && t.Label.find("(forced)") == std::string::npos) {
        defaultKey = t.Key;
        break;
      }
  }
  go([this, token = subToken_, path = item.Path, offset = item.Subs->Offset, offered, defaultKey] {
    std::vector<SubTrack> list;
    for (size_t i = 0; i < offered.size(); ++i) {
      const Track& track = offered[i];
      CueKey key{path, track.Key, offset};
      std::optional<std::vector<Cue>> cached;
      {
        std::lock_guard lock(cueMu_);
        if (auto it = cueCache_.find(key); it != cueCache_.end()) cached = it->second;
      }
      // The cache lock is released while cues() runs and is taken again only to store the result.
      if (!cached) {
        cached = cues(track, path, offset);
        std::lock_guard lock(cueMu_);
        cueCache_[key] = *cached;
      }
      if (cached->empty()) continue;
      // Ids are indexes into offered, so skipped empty tracks leave gaps in them.
      list.push_back(SubTrack{std::to_string(i), track.Label, track.Lang, track.Key == defaultKey,
                              std::move(*cached)});
    }
    doJob([this, token, list = std::move(list)]() mutable {
      // A result whose token no longer matches subToken_ is dropped.
      if (subToken_ == token && hostRunning()) host_->SetSubtitles(token, std::move(list));
    });
  });
}

}  // namespace fz
