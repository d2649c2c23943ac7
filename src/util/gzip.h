// Reading gzip-compressed data (zlib).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fz {

// The plain bytes of a whole gzip stream, or nothing when the data is not gzip, is cut
// short, fails its check or would grow past `limit` bytes.
std::optional<std::string> gunzip(std::string_view compressed, size_t limit);

}  // namespace fz
