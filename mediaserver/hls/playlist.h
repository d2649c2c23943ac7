// LL-HLS playlists (RFC 8216bis) as pure functions of the muxer's segments and parts.
#pragma once

#include "mediaserver/media/frame.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fz::mediaserver {

struct HlsPart {
  uint64_t index = 0;  // counts every part the muxer made
  double duration = 0;
  bool independent = false;
  SharedBytes data;
};

struct HlsSegment {
  uint64_t sequence = 0;  // the media sequence number
  uint32_t initVersion = 0;
  bool discontinuity = false;  // starts after a change of the init segment
  std::chrono::system_clock::time_point startTime;
  std::vector<HlsPart> parts;
  bool complete = false;
  double duration = 0;  // of the complete segment
  SharedBytes data;     // the complete segment: its parts one after the other
};

struct PlaylistInput {
  const std::deque<HlsSegment>* segments = nullptr;  // oldest first; the last may be open
  uint64_t discontinuitySequence = 0;
  double segmentDuration = 1.0;  // configured
  double partTarget = 0.2;       // configured
  uint64_t nextPartIndex = 0;    // the part being made now: the preload hint
  size_t segmentsWithParts = 3;  // the newest segments list their parts
};

std::string mediaPlaylist(const PlaylistInput& input);

struct MultivariantInput {
  std::string codecs;  // "avc1.4d401f,opus"
  int width = 0;
  int height = 0;
  uint64_t bandwidth = 0;  // peak bits per second
  uint64_t averageBandwidth = 0;
  double frameRate = 0;
  std::string mediaPlaylistUri = "stream.m3u8";
};

std::string multivariantPlaylist(const MultivariantInput& input);

std::string initName(uint32_t version);
std::string segmentName(uint64_t sequence);
std::string partName(uint64_t index);

}  // namespace fz::mediaserver
