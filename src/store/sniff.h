// Content sniffing by byte patterns, as browsers do it (WHATWG MIME Sniffing, "matching a
// MIME type pattern"): a table of patterns with masks, the first match wins. The sender's
// Content-Type plays no part.
#pragma once

#include <span>
#include <string_view>

namespace fz {

struct SniffPattern {
  std::string_view pattern;
  std::string_view mask;  // as long as the pattern; 0xFF bytes must match exactly
  std::string_view type;
};

// The media type of the first pattern the bytes start with, or empty.
std::string_view sniff(std::string_view bytes, std::span<const SniffPattern> table);

// The image type pattern table (WHATWG MIME Sniffing, section 6.1), in its order.
std::span<const SniffPattern> imagePatterns();

// The image type of the bytes, or empty when they are no image a browser recognises.
// SVG is text to the sniffer, so it is never recognised here.
std::string_view sniffImage(std::string_view bytes);

}  // namespace fz
