// Standard Base64 (RFC 4648 section 4), as SDP's sprop-parameter-sets uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fz::mediaserver {

std::string base64Encode(std::span<const uint8_t> data);
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace fz::mediaserver
