// What flows through a path: whole access units with their timestamps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace fz::mediaserver {

enum class TrackKind : uint8_t { video, audio };

constexpr uint32_t kVideoClockRate = 90000;   // H.264 over RTP and in fMP4
constexpr uint32_t kAudioClockRate = 48000;   // Opus
constexpr int64_t kCommonClockRate = 720000;  // the least common multiple of both

using Bytes = std::vector<uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

// One access unit. Video: H.264 NAL units, each behind a 4-byte big-endian length (the
// AVCC form that fMP4 stores); a key frame carries its SPS and PPS in front of the IDR
// slice, so every key frame can start a decoder. Audio: one Opus packet.
// Frames are immutable once made and shared by every reader of a path.
struct Frame {
  TrackKind kind = TrackKind::video;
  bool keyFrame = false;
  int64_t pts = 0;  // in kVideoClockRate or kAudioClockRate units; no B-frames, so dts == pts
  SharedBytes data;

  uint32_t clockRate() const {
    return kind == TrackKind::video ? kVideoClockRate : kAudioClockRate;
  }
  int64_t micros() const { return pts * 1000000 / clockRate(); }
  // The timestamp on a clock that both track clocks divide exactly.
  int64_t commonTicks() const { return pts * (kCommonClockRate / clockRate()); }
};

using FramePtr = std::shared_ptr<const Frame>;

inline FramePtr makeFrame(TrackKind kind, bool keyFrame, int64_t pts, SharedBytes data) {
  auto frame = std::make_shared<Frame>();
  frame->kind = kind;
  frame->keyFrame = keyFrame;
  frame->pts = pts;
  frame->data = std::move(data);
  return frame;
}

// The tracks a source offers, as a reader's SDP or init segment needs them.
struct StreamDescription {
  bool hasVideo = false;
  Bytes sps;  // may be empty until the first key frame
  Bytes pps;
  bool hasAudio = false;
  int audioChannels = 2;
};

}  // namespace fz::mediaserver
