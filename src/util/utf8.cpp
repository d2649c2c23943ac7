/*
 * Validates, counts, cuts and trims UTF-8 text. validUtf8 is the strict check. The other functions
 * step from lead byte to lead byte, using utf8SequenceLength for the step and utf8DecodeAt for the
 * value. trimmedSpace does the trimming, and trimSpace copies its result.
 */
#include "util/utf8.h"

#include <algorithm>
#include <cstdint>

namespace fz {
namespace {

// White space here covers the ASCII blanks and controls 0x09 to 0x0D plus the listed Unicode
// space, separator and line-break code points.
bool isSpace(uint32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

bool validUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length;
    char32_t value;
    // Lead bytes C0 and C1 are rejected because they could only start overlong two-byte forms.
    // Bytes from F5 up would exceed U+10FFFF, and bare continuation bytes fail here too.
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, value = c & 0x07;
    } else {
      return false;
    }
    // A sequence that runs past the end of the text is invalid rather than clamped.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (!continuation(next)) return false;
      value = value << 6 | (next & 0x3F);
    }
    // This rejects overlong three- and four-byte forms and UTF-16 surrogates. For example, E0 80
    // 80 decodes to 0, which is below 0x800, so it fails.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

size_t utf8Length(std::string_view text) {
  size_t count = 0;
  // Every byte except a continuation byte starts a code point, so this count equals the code-point
  // count only for valid text.
  for (char c : text)
    if (!continuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

std::string utf8Prefix(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  size_t end = bytes;
  // Steps back from the cut while the byte at the cut is a continuation byte. For "aé" (61 C3 A9)
  // cut at 2, text[2] is A9, so end becomes 1 and the result is "a".
  while (end > 0 && continuation(static_cast<unsigned char>(text[end])))
    --end;
  return std::string(text.substr(0, end));
}

// The length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
size_t utf8SequenceLength(unsigned char lead) {
  // Lead bytes F5 to F7 still report 4 here, unlike validUtf8. Bytes F8 to FF report 1.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

uint32_t utf8DecodeAt(std::string_view text, size_t at, size_t length) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
    case 2:
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    case 4:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
    default:
      return byte(0);
  }
}

std::string cutCodePoints(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < text.size(); ++n) {
    // The step is clamped to the bytes that remain, so a truncated final sequence ends the cut at
    // the text's end.
    at += std::min(utf8SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
  }
  return std::string(text.substr(0, at));
}

std::string trimSpace(std::string_view text) {
  return std::string(trimmedSpace(text));
}

std::string_view trimmedSpace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end) {
    size_t length =
        std::min(utf8SequenceLength(static_cast<unsigned char>(text[begin])), end - begin);
    // Decoding stops at the first non-space, so leading white space of any encoded length is
    // skipped whole.
    if (!isSpace(utf8DecodeAt(text, begin, length))) break;
    begin += length;
  }
  while (end > begin) {
    size_t lead = end - 1;
    // Walks back over continuation bytes to the lead byte of the last sequence, but never past
    // `begin`.
    while (lead > begin && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
      --lead;
    if (!isSpace(utf8DecodeAt(text, lead, end - lead))) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

}  // namespace fz
