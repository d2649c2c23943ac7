// Checking and measuring UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fz {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool validUtf8(std::string_view text);

// The number of code points of valid UTF-8 text.
size_t utf8Length(std::string_view text);

// At most `bytes` bytes of valid UTF-8 text, cut on a character boundary.
std::string utf8Prefix(std::string_view text, size_t bytes);

}  // namespace fz
