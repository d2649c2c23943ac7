#include "mediaserver/hls/sound_timeline.h"

#include "mediaserver/media/opus.h"

namespace fz::mediaserver {
namespace {

// A 20 ms CELT packet (TOC configuration 31, one frame) whose range-coded payload sets the
// silence flag: every Opus decoder turns it into 20 ms of silence.
SharedBytes silentPacket(int channels) {
  uint8_t toc = (31 << 3) | (channels > 1 ? 0x04 : 0x00);
  return std::make_shared<const Bytes>(Bytes{toc, 0xFF, 0xFE});
}

}  // namespace

SoundTimeline::SoundTimeline(int channels) : silence_(silentPacket(channels)) {}

int64_t SoundTimeline::samplesOf(const Frame& frame) {
  int samples = frame.data ? opus::packetSamples(*frame.data) : 0;
  return samples > 0 ? samples : kSilentSamples;
}

std::vector<FramePtr> SoundTimeline::place(const FramePtr& frame) {
  std::vector<FramePtr> out;
  int64_t at = frame->pts;
  if (started_) {
    int64_t gap = frame->pts - end_;
    if (gap <= -kSilentSamples / 2) return out;
    if (gap <= kMaxFilledGap) {
      int64_t silent = (gap + kSilentSamples / 2) / kSilentSamples;
      for (int64_t i = 0; i < silent; ++i) {
        out.push_back(makeFrame(TrackKind::audio, true, end_ + i * kSilentSamples, silence_));
      }
      at = end_ + silent * kSilentSamples;
    }
  }
  started_ = true;
  end_ = at + samplesOf(*frame);
  out.push_back(at == frame->pts ? frame : makeFrame(TrackKind::audio, true, at, frame->data));
  return out;
}

}  // namespace fz::mediaserver
