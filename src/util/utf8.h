// Checking and measuring UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
size_t utf8SequenceLength(unsigned char lead);
// The code point of the `length`-byte sequence at `at` (no checks beyond the length).
uint32_t utf8DecodeAt(std::string_view text, size_t at, size_t length);

// The first `count` code points of valid UTF-8 text.
std::string cutCodePoints(std::string_view text, size_t count);

// The text without leading and trailing white space (ASCII and Unicode blanks).
std::string trimSpace(std::string_view text);
// The same, as a view into `text`.
std::string_view trimmedSpace(std::string_view text);

}  // namespace fz
