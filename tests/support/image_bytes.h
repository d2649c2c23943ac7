// Picture headers made byte by byte, for the tests of the size readers, the sniffer and the
// picture store: just enough of each format for a reader to find the size.
#pragma once

#include <cstdint>
#include <string>

namespace fz::test {

inline std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string le16(uint32_t v) {
  return {char(v), char(v >> 8)};
}
inline std::string le24(uint32_t v) {
  return {char(v), char(v >> 8), char(v >> 16)};
}

inline std::string pngHeader(uint32_t w, uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
         std::string("\x08\x06\x00\x00\x00", 5) + be32(0);
}

// SOI, an APP0 segment, then a baseline start of frame.
inline std::string jpegHeader(uint32_t w, uint32_t h) {
  std::string app0 =
      std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  std::string sof = std::string("\xFF\xC0\x00\x11\x08", 5) + char(h >> 8) + char(h) + char(w >> 8) +
                    char(w) + std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  return std::string("\xFF\xD8", 2) + app0 + sof + std::string("\xFF\xD9", 2);
}

inline std::string gifHeader(uint32_t w, uint32_t h) {
  return "GIF89a" + le16(w) + le16(h) + std::string("\x00\x00\x00", 3);
}

inline std::string webpChunk(const std::string& fourcc, const std::string& data) {
  std::string body = "WEBP" + fourcc + le16(uint32_t(data.size())) + std::string(2, '\0') + data;
  return "RIFF" + le16(uint32_t(body.size())) + std::string(2, '\0') + body;
}
inline std::string webpLossy(uint32_t w, uint32_t h) {
  return webpChunk("VP8 ", std::string("\x00\x00\x00\x9d\x01\x2a", 6) + le16(w) + le16(h));
}
inline std::string webpLossless(uint32_t w, uint32_t h) {
  uint32_t bits = (w - 1) | ((h - 1) << 14);
  return webpChunk("VP8L", std::string("\x2f", 1) + le16(bits & 0xFFFF) + le16(bits >> 16));
}
inline std::string webpExtended(uint32_t w, uint32_t h) {
  return webpChunk("VP8X", std::string(4, '\0') + le24(w - 1) + le24(h - 1));
}

}  // namespace fz::test
