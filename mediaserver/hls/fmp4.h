// Fragmented MP4 (ISO/IEC 14496-12) as LL-HLS carries it: an init segment with the H.264
// (avc1/avcC) and Opus (Opus/dOps) sample entries, and moof+mdat fragments for each part.
#pragma once

#include "mediaserver/media/frame.h"

#include <vector>

namespace fz::mediaserver::fmp4 {

constexpr uint32_t kVideoTrackId = 1;
constexpr uint32_t kAudioTrackId = 2;

// The picture's timescale in fMP4 is the microsecond: browsers keep times in microseconds,
// and with 90 kHz every frame's end would be cut short by a fraction of one, which leaves
// holes between parts in their buffers.
constexpr uint32_t kVideoTimescale = 1000000;
inline int64_t videoTimescaleTicks(int64_t pts90k) {
  return pts90k * 100 / 9;
}

Bytes initSegment(const StreamDescription& description);

struct Sample {
  uint32_t duration = 0;  // in the track's timescale (kVideoTimescale, kAudioClockRate)
  bool keyFrame = false;
  SharedBytes data;
};

struct TrackRun {
  uint64_t baseTime = 0;  // decode time of the first sample, in the track's timescale
  std::vector<Sample> samples;
};

// One moof with a traf per non-empty run, followed by their mdat.
Bytes fragment(uint32_t sequenceNumber, const TrackRun& video, const TrackRun& audio);

}  // namespace fz::mediaserver::fmp4
