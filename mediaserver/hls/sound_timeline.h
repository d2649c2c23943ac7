// Lays a path's Opus packets end to end on the fMP4 sound track.
//
// A browser's Media Source buffer reads a jump in a track's decode times as a break in the
// stream: the sound buffered before and after it no longer join, so playback stalls at the
// hole, and the picture is dropped up to its next key frame. Such holes come with every
// source change, because the new source's sound rarely begins exactly where the old one
// ended (only its picture is made to follow on). So each packet here starts where the one
// before it ended: a gap is filled with silent packets, a packet that would overlap the
// sound already laid by half a silent packet or more is dropped, and what is left (less
// than half a silent packet, 10 ms) shifts the packet by that much.
#pragma once

#include "mediaserver/media/frame.h"

#include <vector>

namespace fz::mediaserver {

class SoundTimeline {
 public:
  // channels: of the track, for the silent packets' stereo flag.
  explicit SoundTimeline(int channels = 2);

  // The packets to mux for one sound frame of the path, in order: silent packets that fill
  // the gap before it, then the frame itself with its timestamp at the end of the track.
  // Empty when the frame overlaps what is laid already.
  std::vector<FramePtr> place(const FramePtr& frame);

  // The samples one packet covers (20 ms for a packet whose length cannot be read).
  static int64_t samplesOf(const Frame& frame);

  static constexpr int64_t kSilentSamples = kAudioClockRate / 50;  // one silent packet
  // A longer gap (a source whose clock jumped) is left open: the frame keeps its time.
  static constexpr int64_t kMaxFilledGap = 5 * kAudioClockRate;

 private:
  SharedBytes silence_;
  bool started_ = false;
  int64_t end_ = 0;  // 48 kHz: where the next packet goes
};

}  // namespace fz::mediaserver
