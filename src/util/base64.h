// Base64 in its two common alphabets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fz {

// Standard Base64 with "=" padding.
std::string base64(std::string_view bytes);

// The bytes of standard, padded Base64; nothing when the text is not that.
std::optional<std::string> unbase64(std::string_view text);

// URL-safe Base64 ("-" and "_" in place of "+" and "/"), without padding.
std::string base64Url(std::string_view bytes);

}  // namespace fz
