// Rebuilds H.264 access units from RTP packets (RFC 6184: single NAL units, STAP-A, FU-A).
#pragma once

#include "mediaserver/rtp/rtp_packet.h"

#include <optional>
#include <vector>

namespace fz::mediaserver {

struct H264AccessUnit {
  uint32_t timestamp = 0;
  std::vector<Bytes> nals;
};

class H264Depacketizer {
 public:
  // Takes one packet; returns an access unit when this packet completes one (marker bit),
  // or when its timestamp shows that the previous unit ended without a marker. A unit that
  // lost packets (a gap in sequence numbers) or breaks the limits is dropped and counted.
  std::optional<H264AccessUnit> push(const RtpPacket& packet);
  uint64_t dropped() const { return dropped_; }

  static constexpr size_t kMaxAccessUnitBytes = 8 * 1024 * 1024;
  static constexpr size_t kMaxNalsPerUnit = 1024;

 private:
  void addNal(std::span<const uint8_t> nal);
  void breakUnit();
  std::optional<H264AccessUnit> finish();

  H264AccessUnit unit_;
  size_t unitBytes_ = 0;
  bool haveUnit_ = false;
  bool broken_ = false;
  Bytes fragment_;
  bool inFragment_ = false;
  bool haveSequence_ = false;
  uint16_t nextSequence_ = 0;
  uint64_t dropped_ = 0;
};

// Splits an AVCC access unit into RTP payloads of at most maxPayload bytes (single NAL
// units, or FU-A fragments for larger ones).
std::vector<Bytes> packetizeH264(std::span<const uint8_t> avcc, size_t maxPayload);

// Builds the frame a path carries from depacketized NAL units: drops access unit delimiters,
// remembers SPS and PPS, and puts them in front of every IDR slice. Returns nothing for an
// empty unit. A key frame without known parameter sets is passed on as a plain frame.
struct ParameterSets {
  Bytes sps;
  Bytes pps;
};
std::optional<std::pair<bool, SharedBytes>> assembleVideoFrame(const std::vector<Bytes>& nals,
                                                               ParameterSets& sets);

}  // namespace fz::mediaserver
