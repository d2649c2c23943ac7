// The values the host feeds to guests: subtitle tracks, the schedule, what is playing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/cue.h"
#include "media/sub_track.h"
#include "util/json.h"

namespace fz {

// One line of the guests' schedule.
struct ScheduleRow {
  std::string title;
  int64_t duration = 0;          // whole seconds
  std::optional<int64_t> start;  // seconds since 1970 UTC; null when unknown
  std::optional<int64_t> pages;  // PDFs and paged texts; null otherwise
  bool data = false;             // a database (the member is omitted when false)
  bool cc = false;               // subtitles are offered for this item
};

// What is playing, as the activities see it; an empty key means nothing plays.
struct Playing {
  std::string key;  // first 16 hex digits of the SHA-256 of the file path
  std::string title;
  bool paged = false;
};

// The file and title a frame grab reads.
struct NowShowing {
  std::string path;
  std::string title;
};

Json cueJson(const Cue& cue);
Json trackJson(const SubTrack& track);  // without the cues
Json scheduleRowJson(const ScheduleRow& row);

// The playing key of a file path.
std::string playingKey(const std::string& path);

}  // namespace fz
