/*
 * Reads an image's width and height from the first bytes of its file without decoding it. Each
 * format reader checks its signature and the lengths it needs, then pulls the two numbers out with
 * fixed-width big- or little-endian helpers and passes them through sized, which rejects zero,
 * negative and oversize values. headerSize tries the binary formats in turn; pictureSize adds the
 * SVG attribute scan and falls back to 0 by 0.
 */
#include "store/image_size.h"

#include <limits>

namespace fz {
namespace {

// Sizes beyond this are nonsense in a header and read as unknown.
constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();

// These helpers check no bounds; every caller checks the length before reading.
uint32_t be16(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]);
}
uint32_t be32(std::string_view b, size_t at) {
  return (be16(b, at) << 16) | be16(b, at + 2);
}
uint32_t le16(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8);
}
uint32_t le24(std::string_view b, size_t at) {
  return le16(b, at) | (uint32_t(uint8_t(b[at + 2])) << 16);
}
uint32_t le32(std::string_view b, size_t at) {
  return le24(b, at) | (uint32_t(uint8_t(b[at + 3])) << 24);
}

std::optional<ImageSize> sized(int64_t w, int64_t h) {
  // Both sides must lie in 1..2147483647, so even a 24-bit VP8X side fits, while a zero side reads
  // as nothing.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return std::nullopt;
  return ImageSize{w, h};
}

bool isSof(uint8_t marker) {
  // Only these start-of-frame markers carry the frame size; C4, C8 and CC sit in the same range
  // but are other segments.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<ImageSize> pngSize(std::string_view b) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // The 8-byte signature is followed by the IHDR chunk's 4-byte length and 4-byte type, so width
  // sits at 16 and height at 20, and 24 bytes are needed.
  if (b.size() < 24 || !b.starts_with(kSignature) || b.substr(12, 4) != "IHDR") return std::nullopt;
  return sized(be32(b, 16), be32(b, 20));
}

std::optional<ImageSize> jpegSize(std::string_view b) {
  if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) return std::nullopt;
  size_t at = 2;
  // Every step moves forward by at least one byte, so a looping length can't hold it.
  while (at + 1 < b.size()) {
    if (uint8_t(b[at]) != 0xFF) return std::nullopt;
    uint8_t marker = uint8_t(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // at now points at the segment's two-byte length, which counts itself but not the marker.
    at += 2;
    // SOI, TEM and RST0 to RST7 have no length field, so the walk goes straight to the next
    // marker.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before a frame
    if (at + 2 > b.size()) return std::nullopt;
    uint32_t length = be16(b, at);
    if (length < 2) return std::nullopt;
    if (isSof(marker)) {
      if (length < 7 || at + 7 > b.size()) return std::nullopt;
      // After the length come the sample precision (1 byte), height (2) and width (2): bytes FF C0
      // 00 11 08 01 E0 02 80 give height 480 and width 640.
      return sized(be16(b, at + 5), be16(b, at + 3));
    }
    // Skips the whole segment; a jump past the end just ends the loop.
    at += length;
  }
  return std::nullopt;
}

std::optional<ImageSize> gifSize(std::string_view b) {
  if (b.size() < 10 || !(b.starts_with("GIF87a") || b.starts_with("GIF89a"))) return std::nullopt;
  // The logical screen width and height are little-endian 16-bit values right after the six-byte
  // signature.
  return sized(le16(b, 6), le16(b, 8));
}

std::optional<ImageSize> webpSize(std::string_view b) {
  if (b.size() < 20 || !b.starts_with("RIFF") || b.substr(8, 4) != "WEBP") return std::nullopt;
  std::string_view chunk = b.substr(12, 4);
  // Bytes 16 to 19 hold the chunk size, which isn't used; the chunk's data starts at 20.
  std::string_view data = b.substr(20);
  if (chunk == "VP8 ") {
    // Frame tag (3 bytes), start code 9d 01 2a, then 14-bit width and height.
    if (data.size() < 10 || data.substr(3, 3) != "\x9d\x01\x2a") return std::nullopt;
    // The top two bits of each 16-bit field are a scale code, hence the 0x3FFF mask.
    return sized(le16(data, 6) & 0x3FFF, le16(data, 8) & 0x3FFF);
  }
  if (chunk == "VP8L") {
    if (data.size() < 5 || uint8_t(data[0]) != 0x2F) return std::nullopt;
    uint32_t bits = le32(data, 1);
    // After the 0x2F signature byte come 14 bits of width minus one, then 14 bits of height minus
    // one: low bits of 639 give a width of 640.
    return sized(int64_t(bits & 0x3FFF) + 1, int64_t((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") {
    if (data.size() < 10) return std::nullopt;
    // Four bytes of flags and reserved space precede two 24-bit fields holding the canvas width
    // and height minus one.
    return sized(int64_t(le24(data, 4)) + 1, int64_t(le24(data, 7)) + 1);
  }
  return std::nullopt;
}

std::optional<ImageSize> headerSize(std::string_view bytes) {
  // The first reader that accepts the bytes decides; their signatures differ from their first
  // byte.
  if (auto size = pngSize(bytes)) return size;
  if (auto size = jpegSize(bytes)) return size;
  if (auto size = gifSize(bytes)) return size;
  return webpSize(bytes);
}

namespace {

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == ':' || c == '.';
}

// The number of `name="digits"` found in `tag` from `from` on, and where it ended; 0 for
// digits that overflow, nothing when there is no such attribute.
std::optional<int64_t> digitsAttribute(std::string_view tag, std::string_view name, size_t& from) {
  for (size_t at = tag.find(name, from); at != std::string_view::npos;
       at = tag.find(name, at + 1)) {
    // A match inside a longer name doesn't count: in stroke-width the '-' before it is a name
    // character, so the search moves on.
    bool starts = at > 0 && !isNameChar(tag[at - 1]);
    size_t value = at + name.size();
    if (!starts || value + 2 > tag.size() || tag[value] != '=' || tag[value + 1] != '"') continue;
    size_t end = value + 2;
    int64_t number = 0;
    bool overflow = false;
    // Capping at kMaxSide on each digit keeps the int64 from overflowing however many digits
    // follow.
    while (end < tag.size() && tag[end] >= '0' && tag[end] <= '9') {
      number = number * 10 + (tag[end] - '0');
      if (number > kMaxSide) {
        overflow = true;
        number = kMaxSide;
      }
      ++end;
    }
    // No digits, or any character other than the closing quote, as in width="100%" or
    // width="12.5", rejects this match and the search continues.
    if (end == value + 2 || end >= tag.size() || tag[end] != '"') continue;
    // Moving from past the value makes the height search start after width, so a height written
    // before width is not found.
    from = end + 1;
    return overflow ? 0 : number;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> svgSize(std::string_view b) {
  for (size_t open = b.find("<svg"); open != std::string_view::npos;
       open = b.find("<svg", open + 1)) {
    size_t after = open + 4;
    if (after < b.size() && isNameChar(b[after])) continue;  // "<svgx" is another element
    // The tag runs to the first '>' or, without one, to the end of the bytes; a '>' inside an
    // attribute value would cut it short.
    size_t close = b.find('>', after);
    std::string_view tag =
        b.substr(after, close == std::string_view::npos ? b.npos : close - after);
    size_t from = 0;
    // From <svg width="100" height="50">, tag is ` width="100" height="50"`, giving 100 by 50.
    auto w = digitsAttribute(tag, "width", from);
    // Only the first <svg element is judged: if it lacks either attribute the answer is nothing,
    // and later <svg tags are not tried.
    if (!w) return std::nullopt;
    auto h = digitsAttribute(tag, "height", from);
    if (!h) return std::nullopt;
    // Unlike the header readers this doesn't pass through sized, so a width or height of 0 comes
    // back as is.
    return ImageSize{*w, *h};
  }
  return std::nullopt;
}

ImageSize pictureSize(std::string_view bytes) {
  if (auto size = headerSize(bytes)) return *size;
  if (auto size = svgSize(bytes)) return *size;
  return {};
}

}  // namespace fz
