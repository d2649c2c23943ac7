/*
 * Computes an Opus packet's sample count from its TOC byte: the top five bits select a frame
 * length and the low two bits the frame count, e.g. TOC 0xFC gives config 31, length 960, code 0,
 * so 960 samples.
 */
#include "mediaserver/media/opus.h"

namespace fz::mediaserver::opus {

int packetSamples(std::span<const uint8_t> packet) {
  if (packet.empty()) return 0;
  uint8_t toc = packet[0];
  int config = toc >> 3;
  int frameSamples;
  if (config < 12) {
    static const int kSilk[] = {480, 960, 1920, 2880};
    frameSamples = kSilk[config % 4];
  } else if (config < 16) {
    frameSamples = config % 2 == 0 ? 480 : 960;
  } else {
    static const int kCelt[] = {120, 240, 480, 960};
    frameSamples = kCelt[config % 4];
  }
  int frames;
  switch (toc & 3) {
    case 0:
      frames = 1;
      break;
    case 1:
    case 2:
      frames = 2;
      break;
    default:
      if (packet.size() < 2) return 0;
      frames = packet[1] & 0x3F;
  }
  int samples = frames * frameSamples;
  return samples > 5760 ? 0 : samples;  // at most 120 ms per packet
}

}  // namespace fz::mediaserver::opus
