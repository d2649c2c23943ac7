/*
 * Cleans guest text by walking it one UTF-8 sequence at a time. It keeps the whole sequence when
 * its decoded code point passes a filter, then trims and cuts to a code-point limit. Names drop
 * every control character, while chat lines keep line feeds and tabs.
 */
#include "web/guest_text.h"

#include <cstdint>

#include "util/utf8.h"

namespace fz {
namespace {

bool isControl(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

template <typename Keep>
std::string filterCodePoints(std::string_view text, Keep keep) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    // The length is clamped to what remains, so a truncated sequence at the end never reads past
    // the text.
    size_t length =
        std::min(utf8SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
    if (keep(utf8DecodeAt(text, at, length))) out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace

std::string cleanName(std::string_view text) {
  std::string kept = filterCodePoints(text, [](uint32_t c) { return !isControl(c); });
  return cutCodePoints(trimSpace(kept), kMaxNameLength);
}

std::string cleanChatText(std::string_view text) {
  std::string kept =
      filterCodePoints(text, [](uint32_t c) { return !isControl(c) || c == '\n' || c == '\t'; });
  return cutCodePoints(trimSpace(kept), kMaxSayLength);
}

}  // namespace fz
