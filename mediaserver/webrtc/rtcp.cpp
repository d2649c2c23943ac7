/*
 * Reads a compound RTCP packet into counters and NACK lists, walking it one packet at a time by
 * each header's length, and builds an empty receiver report.
 */
#include "mediaserver/webrtc/rtcp.h"

namespace fz::mediaserver::webrtc {
namespace {

uint16_t read16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t read32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

RtcpFeedback parseRtcp(std::span<const uint8_t> data) {
  RtcpFeedback out;
  while (!data.empty()) {
    if (data.size() < 4 || (data[0] >> 6) != 2) {
      out.malformed = true;
      break;
    }
    uint8_t count = data[0] & 0x1F;
    uint8_t type = data[1];
    // The length field counts 32-bit words minus one, so a field of 1 means an 8-byte packet.
    size_t length = (size_t(read16(&data[2])) + 1) * 4;
    if (length > data.size()) {
      out.malformed = true;
      break;
    }
    auto packet = data.first(length);
    data = data.subspan(length);
    switch (type) {
      case 200:
      case 201:
        ++out.reports;
        break;
      case 203:
        out.bye = true;
        break;
      case 205:  // RTPFB
        if (count == 1 && packet.size() >= 12) {
          uint32_t mediaSsrc = read32(&packet[8]);
          for (size_t at = 12; at + 4 <= packet.size(); at += 4) {
            uint16_t pid = read16(&packet[at]);
            uint16_t blp = read16(&packet[at + 2]);
            // Bit -1 stands for the packet id itself, then each set mask bit b adds pid + b + 1:
            // pid 100 with mask 0x0005 asks for 100, 101 and 103.
            for (int bit = -1; bit < 16; ++bit) {
              if (bit >= 0 && !(blp & (1 << bit))) continue;
              if (out.nacked.size() >= RtcpFeedback::kMaxNacked) break;
              out.nacked.push_back(static_cast<uint16_t>(pid + bit + 1));
              out.nackSsrc.push_back(mediaSsrc);
            }
          }
        }
        break;
      case 206:  // PSFB
        if (packet.size() >= 12) {
          // Feedback format 1 is PLI and 4 is FIR.
          if (count == 1) ++out.pli;
          if (count == 4) ++out.fir;
        }
        break;
      default:
        break;
    }
  }
  return out;
}

Bytes makeReceiverReport(uint32_t ssrc) {
  // 0x80 is version 2 with no report blocks, and length 1 makes an 8-byte packet: header plus
  // SSRC.
  return Bytes{0x80, 201, 0, 1, static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
               static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
}

}  // namespace fz::mediaserver::webrtc
