/*
 * Scans text for picture references by finding each "asset:" and keeping the 16 characters after
 * it only when all are lower-case hex digits and no word character follows them.
 */
#include "store/picture_refs.h"

#include <algorithm>

namespace fz {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

std::vector<std::string> referencedPictures(std::string_view text) {
  static constexpr std::string_view kPrefix = "asset:";
  constexpr size_t kDigits = 16;
  std::vector<std::string> ids;
  // The next search starts at at + 1, not past the candidate id, so a prefix inside a rejected
  // candidate is still found; in "asset:asset:" followed by 16 hex digits, the second prefix
  // yields the id.
  for (size_t at = text.find(kPrefix); at != std::string_view::npos;
       at = text.find(kPrefix, at + 1)) {
    size_t start = at + kPrefix.size();
    // When fewer than 16 characters remain after this prefix, no later prefix can hold an id
    // either.
    if (text.size() - start < kDigits) break;
    std::string_view id = text.substr(start, kDigits);
    if (!std::all_of(id.begin(), id.end(), isHex)) continue;
    size_t end = start + kDigits;
    // A 17th word character, such as another digit or a 'g', means the run is longer than an id.
    if (end < text.size() && isWordChar(text[end])) continue;
    ids.emplace_back(id);
  }
  return ids;
}

}  // namespace fz
