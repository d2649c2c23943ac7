// Sound and subtitle tracks of a media file, as stored in a queue entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace fz {

// One sound stream of a file.
struct AudioTrack {
  int Index = 0;  // number among the file's sound streams, from 0
  std::string Lang;
  bool Default = false;
  bool operator==(const AudioTrack&) const = default;
};

// One subtitle track: inside the file ("embedded") or a file of its own ("file").
struct Track {
  std::string Key;   // "s:N" for embedded tracks, "file:" + path for files
  std::string Kind;  // "embedded" or "file"
  int Index = 0;
  std::string Codec;
  std::string Path;
  std::string Lang;
  std::string Label;
  bool Text = false;
  bool operator==(const Track&) const = default;
};

void to_json(Json& j, const AudioTrack& t);
void from_json(const Json& j, AudioTrack& t);
void to_json(Json& j, const Track& t);
void from_json(const Json& j, Track& t);

// The sound tracks of a file, in stream order.
std::vector<AudioTrack> audioTracks(const std::string& path);

// The first track in the language, else the first default one, else the first.
std::optional<AudioTrack> pickAudio(const std::vector<AudioTrack>& tracks,
                                    const std::string& language);

// Subtitle tracks inside the file, then subtitle files beside it.
std::vector<Track> findSubtitles(const std::string& path);
std::vector<Track> embeddedSubtitles(const std::string& path);
std::vector<Track> subtitlesBeside(const std::string& path);
Track subtitleFile(const std::string& subtitlePath, const std::string& moviePath);

// findSubtitles of the movie, then each attached file that exists and is not listed yet.
std::vector<Track> findTracks(const std::string& moviePath,
                              const std::vector<std::string>& attachedFiles);

}  // namespace fz
