// The values the host feeds to guests: subtitle tracks, the schedule, what is playing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace fz {

// One timed text; its JSON form is the array [start, end, text].
struct Cue {
  double start = 0;  // seconds
  double end = 0;    // seconds
  std::string text;  // lines separated by line feeds
};

// A subtitle track as offered to guests; the cues are fetched through the cue route.
struct SubTrack {
  std::string id;  // the track's number in the offered list, "0", "1", ...
  std::string label;
  std::string lang;
  bool isDefault = false;  // JSON "default"
  std::vector<Cue> cues;
};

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
