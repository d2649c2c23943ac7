// The pixel size of a picture, read from its header: PNG, JPEG, GIF and WebP, then the first
// <svg> element's width and height attributes. Static readers over a byte span: every bound is
// checked inside, and a failure returns nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace fz {

struct ImageSize {
  int64_t w = 0;
  int64_t h = 0;
  bool operator==(const ImageSize&) const = default;
};

// PNG: the IHDR chunk right after the signature (RFC 2083, section 11.2.2).
std::optional<ImageSize> pngSize(std::string_view bytes);
// JPEG: the first start-of-frame marker (SOF0 to SOF15, not DHT, JPG or DAC), walking the
// marker segments from SOI (ITU-T T.81, annex B).
std::optional<ImageSize> jpegSize(std::string_view bytes);
// GIF87a and GIF89a: the logical screen descriptor.
std::optional<ImageSize> gifSize(std::string_view bytes);
// WebP: the first chunk, VP8 (lossy), VP8L (lossless) or VP8X (extended) (RFC 9649).
std::optional<ImageSize> webpSize(std::string_view bytes);
// Whichever of the four readers recognises the bytes.
std::optional<ImageSize> headerSize(std::string_view bytes);

// The first `<svg` element whose attributes hold, in this order, width="digits" and
// height="digits"; numbers that don't fit a 32-bit size read as 0.
std::optional<ImageSize> svgSize(std::string_view bytes);

// The header's size, else the SVG rule, else 0 by 0.
ImageSize pictureSize(std::string_view bytes);

}  // namespace fz
