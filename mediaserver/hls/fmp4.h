// Fragmented MP4 (ISO/IEC 14496-12) as LL-HLS carries it: an init segment with the H.264
// (avc1/avcC) and Opus (Opus/dOps) sample entries, and moof+mdat fragments for each part.
#pragma once

#include "mediaserver/media/frame.h"

#include <vector>

namespace fz::mediaserver::fmp4 {

constexpr uint32_t kVideoTrackId = 1;
constexpr uint32_t kAudioTrackId = 2;

Bytes initSegment(const StreamDescription& description);

struct Sample {
  uint32_t duration = 0;  // in the track's clock
  bool keyFrame = false;
  SharedBytes data;
};

struct TrackRun {
  uint64_t baseTime = 0;  // decode time of the first sample, in the track's clock
  std::vector<Sample> samples;
};

// One moof with a traf per non-empty run, followed by their mdat.
Bytes fragment(uint32_t sequenceNumber, const TrackRun& video, const TrackRun& audio);

}  // namespace fz::mediaserver::fmp4
