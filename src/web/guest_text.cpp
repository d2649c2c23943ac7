#include "web/guest_text.h"

#include <cstdint>

namespace fz {
namespace {

// The length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

uint32_t decodeAt(std::string_view text, size_t at, size_t length) {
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

bool isSpace(uint32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool isControl(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

template <typename Keep>
std::string filterCodePoints(std::string_view text, Keep keep) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
    if (keep(decodeAt(text, at, length))) out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace

std::string cutCodePoints(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < text.size(); ++n) {
    at += std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
  }
  return std::string(text.substr(0, at));
}

std::string trimSpace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end) {
    size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[begin])), end - begin);
    if (!isSpace(decodeAt(text, begin, length))) break;
    begin += length;
  }
  while (end > begin) {
    size_t lead = end - 1;
    while (lead > begin && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
      --lead;
    if (!isSpace(decodeAt(text, lead, end - lead))) break;
    end = lead;
  }
  return std::string(text.substr(begin, end - begin));
}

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
