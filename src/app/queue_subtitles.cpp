// Finding the subtitle tracks of queue entries, and attaching dropped subtitle files.
#include <algorithm>

#include "app/app.h"
#include "media/kinds.h"

namespace fz {

namespace {

bool anyText(const std::vector<Track>& tracks) {
  return std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.Text; });
}

// A copy of the attached files, or an empty list when the entry has no subtitle settings.
std::vector<std::string> attached(const Item& item) {
  return item.Subs ? item.Subs->Files : std::vector<std::string>{};
}

}  // namespace

// Finds tracks for every media entry that has no track list yet, skipping documents and URL
// entries not yet fetched. Results are applied by id inside a job, because the entry may have
// moved or been removed in the meantime; an id no longer in the queue is dropped.
void App::scanSubtitles() {
  for (const Item& item : cfg_.Queue) {
    if (item.Subtitles || item.isDocument()) continue;
    if (!item.URL.empty() && !item.Got) continue;
    go([this, id = item.id, path = item.Path, files = attached(item)] {
      std::vector<Track> tracks = findTracks(path, files);
      doJob([this, id, tracks = std::move(tracks)]() mutable {
        for (Item& item : cfg_.Queue) {
          if (item.id != id) continue;
          const bool hadList = item.Subtitles.has_value();
          if (!item.Subs) item.Subs = SubsSettings{};
          // Subtitles switch on only for the first list found, and only from "off", so a host's
          // later choice is kept.
          if (!hadList && item.Subs->Mode == "off" && anyText(tracks)) item.Subs->Mode = "viewers";
          item.Subtitles = std::move(tracks);
          save();
          return;
        }
      });
    });
  }
}

void App::attachSubtitles(int64_t row, const std::string& path) {
  const std::string name = baseName(path);
  // Documents and rows outside the queue can't take subtitles.
  if (!inQueue(row) || cfg_.Queue[static_cast<size_t>(row)].isDocument()) {
    log("Drop " + name + " onto a movie (or select one first) to give it those subtitles.");
    return;
  }
  Item& item = cfg_.Queue[static_cast<size_t>(row)];
  if (!item.Subs) item.Subs = SubsSettings{};
  std::vector<std::string>& files = item.Subs->Files;
  // A file already attached is not added twice.
  if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  if (item.Subs->Mode == "off") item.Subs->Mode = "viewers";
  item.Subtitles = findTracks(item.Path, files);
  save();
  log("Subtitles " + name + " added to " + baseName(item.Path) + ".");
}

}  // namespace fz
