// Unpredictable numbers for session ids, SSRCs and RTP bases (OpenSSL's generator).
#pragma once

#include <cstdint>
#include <string>

namespace fz::mediaserver {

uint32_t randomU32();
std::string randomHex(size_t bytes);

}  // namespace fz::mediaserver
