/*
 * Finds the media type of a buffer by its first bytes: each table entry is tried in order and the
 * first whose masked bytes equal its pattern gives the type, so the image table's order decides
 * which entry wins.
 */
#include "store/sniff.h"

#include <array>

namespace fz {
namespace {

using namespace std::string_view_literals;

constexpr std::array<SniffPattern, 8> kImagePatterns = {{
    {"\x00\x00\x01\x00"sv, "\xFF\xFF\xFF\xFF"sv, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "\xFF\xFF\xFF\xFF"sv, "image/x-icon"},
    {"BM"sv, "\xFF\xFF"sv, "image/bmp"},
    {"GIF87a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/gif"},
    {"GIF89a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     "image/webp"},
    {"\x89PNG\r\n\x1A\n"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/png"},
    {"\xFF\xD8\xFF"sv, "\xFF\xFF\xFF"sv, "image/jpeg"},
}};

// Input shorter than the pattern, or a mask of another length than its pattern, never matches; a
// zero mask byte accepts any input byte when the pattern byte there is zero.
bool matches(std::string_view bytes, const SniffPattern& p) {
  if (bytes.size() < p.pattern.size() || p.mask.size() != p.pattern.size()) return false;
  for (size_t i = 0; i < p.pattern.size(); ++i)
    if ((bytes[i] & p.mask[i]) != p.pattern[i]) return false;
  return true;
}

}  // namespace

std::string_view sniff(std::string_view bytes, std::span<const SniffPattern> table) {
  for (const SniffPattern& p : table)
    if (matches(bytes, p)) return p.type;
  return {};
}

std::span<const SniffPattern> imagePatterns() {
  return kImagePatterns;
}

std::string_view sniffImage(std::string_view bytes) {
  return sniff(bytes, imagePatterns());
}

}  // namespace fz
