/*
 * Measures and trims UTF-8 card texts by code point and picks a font size for them. Every byte
 * that is not a continuation byte counts as one character.
 */
#include "media/card_text.h"

#include <algorithm>

namespace fz {
namespace {

bool continuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

size_t codePoints(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !continuationByte(c); }));
}

std::string cutText(std::string_view text, size_t most) {
  // A limit of 0 means no limit; a text within the limit is returned whole.
  if (most == 0 || codePoints(text) <= most) return std::string(text);
  size_t kept = 0;
  size_t end = 0;
  for (; end < text.size(); ++end) {
    if (!continuationByte(text[end])) {
      // Stops at the start byte of code point number `most`, so most - 1 whole code points stay.
      // "abcdef" with most 4 keeps "abc…".
      if (kept == most - 1) break;
      ++kept;
    }
  }
  return std::string(text.substr(0, end)) + "\u2026";
}

int fitFontSize(int width, size_t length, int smallest, int largest) {
  double n = static_cast<double>(std::max<size_t>(length, 1));
  // Width 1152 and 20 code points give 1152 / 12 = 96, which is then capped at largest; 40 give
  // 48. A length of 0 is treated as 1.
  double size = width / (0.6 * n);
  if (size >= largest) return largest;
  return std::max(static_cast<int>(size), smallest);
}

}  // namespace fz
