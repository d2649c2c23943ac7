// One entry of the play queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/subs_settings.h"
#include "media/tracks.h"
#include "util/json.h"

namespace fz {

struct Download;  // a link's download in progress, owned by the entry while it runs

struct Item {
  std::string Path;
  std::string Kind;  // "video", "audio", "pdf", "text" or "db"; empty counts as "video"
  double Duration = 0;
  std::string Note;
  int64_t Pages = 0;
  int64_t Page = 0;
  int64_t Size = 0;
  std::string At;
  double Paused = 0;
  std::optional<std::vector<Track>> Subtitles;  // absent: not looked for yet
  std::optional<SubsSettings> Subs;
  std::optional<std::vector<AudioTrack>> Audio;  // absent: not looked for yet
  double Sound = 0;
  std::string URL;
  bool Got = false;
  bool Cleared = false;
  uint64_t id = 0;               // not saved: tells entries apart while the App runs
  bool Missing = false;          // not saved: the file is not there now
  std::shared_ptr<Download> dl;  // not saved

  // The kind with an empty one read as "video".
  std::string kind() const { return Kind.empty() ? "video" : Kind; }
  bool isDocument() const;  // "pdf", "db" or "text"
  // Not missing, downloaded (or ready enough), and without a note other than "didn't play".
  bool playableNow() const;
};

void to_json(Json& j, const Item& item);
void from_json(const Json& j, Item& item);  // throws std::invalid_argument on a bad member

// Reads an entry over `item`, member by member; a member of the wrong type is skipped.
// Returns the first problem met, empty when there was none.
std::string decodeItem(const Json& j, Item& item);

}  // namespace fz
