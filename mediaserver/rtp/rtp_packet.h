// RTP packets (RFC 3550 section 5.1): parsing and writing the fixed header.
#pragma once

#include "mediaserver/media/frame.h"

#include <optional>
#include <span>

namespace fz::mediaserver {

struct RtpPacket {
  bool marker = false;
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  std::span<const uint8_t> payload;  // points into the parsed buffer

  // Checks version, CSRC count, extension and padding against the length; nothing on error.
  static std::optional<RtpPacket> parse(std::span<const uint8_t> data);
};

// Appends a 12-byte RTP header.
void appendRtpHeader(Bytes& out, bool marker, uint8_t payloadType, uint16_t sequenceNumber,
                     uint32_t timestamp, uint32_t ssrc);

// RTCP packet types seen on the odd interleaved channels (RFC 3550 section 12.1).
bool isRtcp(std::span<const uint8_t> data);

// A sender report without report blocks (RFC 3550 section 6.4.1).
Bytes makeSenderReport(uint32_t ssrc, uint64_t ntpTime, uint32_t rtpTimestamp, uint32_t packets,
                       uint32_t octets);

// Extends 32-bit RTP timestamps to a 64-bit count that keeps rising across wrap-arounds.
class TimestampExtender {
 public:
  int64_t extend(uint32_t timestamp);

 private:
  bool started_ = false;
  uint32_t last_ = 0;
  int64_t extended_ = 0;
};

}  // namespace fz::mediaserver
