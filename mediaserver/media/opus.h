// Opus packet helpers.
#pragma once

#include <cstdint>
#include <span>

namespace fz::mediaserver::opus {

// Samples at 48 kHz in one Opus packet, from its TOC byte (RFC 6716 section 3.1);
// 0 for a packet that cannot be read.
int packetSamples(std::span<const uint8_t> packet);

}  // namespace fz::mediaserver::opus
