/*
 * Changes the case of UTF-8 text with ICU's root locale and compares texts by ICU case folding,
 * changing only ASCII letters when input isn't valid UTF-8. Every entry point validates first, so
 * ICU is never handed ill-formed bytes.
 */
#include "media/text_case.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace fz {
namespace {

bool validUtf8(std::string_view text) {
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  // Texts longer than int32_t can index, as ICU's macros and StringPiece need, count as invalid.
  if (text.size() > 0x7fffffff) return false;
  while (i < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    // U8_NEXT gives a negative c for any ill-formed sequence.
    if (c < 0) return false;
  }
  return true;
}

std::string asciiCase(std::string_view text, bool upper) {
  std::string result(text);
  for (char& c : result) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string unicodeCase(std::string_view text, bool upper) {
  // Case mapping can change lengths ("ß" upper-cases to "SS"), so the result is rebuilt rather
  // than changed in place.
  if (!validUtf8(text)) return asciiCase(text, upper);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (upper) {
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string result;
  u.toUTF8String(result);
  return result;
}

}  // namespace

std::string lowerText(std::string_view text) {
  return unicodeCase(text, false);
}

std::string upperText(std::string_view text) {
  return unicodeCase(text, true);
}

std::string upperFirst(std::string_view text) {
  if (text.empty()) return {};
  // Only the first character's bytes are upper-cased; a UTF-8 character takes at most 4 bytes, so
  // reading 8 suffices, and invalid text changes just its first byte.
  size_t firstLength = 1;
  if (validUtf8(text)) {
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i,
            static_cast<int32_t>(std::min<size_t>(text.size(), 8)), c);
    firstLength = static_cast<size_t>(i);
  }
  return upperText(text.substr(0, firstLength)) + std::string(text.substr(firstLength));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // If either side is invalid UTF-8, both are compared by their ASCII lower case.
  if (!validUtf8(a) || !validUtf8(b)) return asciiCase(a, false) == asciiCase(b, false);
  icu::UnicodeString ua =
      icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  icu::UnicodeString ub =
      icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace fz
