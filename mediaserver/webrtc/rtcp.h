// The RTCP that viewers and publishers send us (RFC 3550, 4585, 5104): reports, NACKs,
// picture loss and full intra requests, read from a compound packet with bounds checks.
#pragma once

#include "mediaserver/media/frame.h"

#include <span>
#include <vector>

namespace fz::mediaserver::webrtc {

struct RtcpFeedback {
  std::vector<uint16_t> nacked;    // sequence numbers asked for again (capped)
  std::vector<uint32_t> nackSsrc;  // the media SSRC of each NACK packet
  int pli = 0;
  int fir = 0;
  int reports = 0;  // SR and RR packets
  bool bye = false;
  bool malformed = false;

  static constexpr size_t kMaxNacked = 512;
};

// Reads a (decrypted) compound RTCP packet. Stops at the first malformed header and sets
// `malformed`; what came before it is kept.
RtcpFeedback parseRtcp(std::span<const uint8_t> data);

// A receiver report without report blocks and a PLI, for what we receive (WHIP).
Bytes makeReceiverReport(uint32_t ssrc);

}  // namespace fz::mediaserver::webrtc
