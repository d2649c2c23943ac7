/*
 * Parses request targets: splitPath cuts the path before any query into percent-decoded segments
 * and refuses unsafe ones, queryOf returns the raw query, and queryValue finds one form-style
 * parameter and decodes it through percentDecode.
 */
#include "web/path_segments.h"

#include <algorithm>

#include "web/guard.h"

namespace fz {
namespace {

// The value of one hex digit in either letter case, -1 for any other character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two characters after the "%": for a trailing "%4", i + 2 equals the size and
    // decoding fails.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // A decoded byte may be anything, NUL and "/" included; splitPath checks for these itself.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string_view queryOf(std::string_view target) {
  size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

std::optional<std::vector<std::string>> splitPath(std::string_view target) {
  // The query is cut off first, and the length limit applies to the path while it is still
  // encoded.
  std::string_view path = target.substr(0, target.find('?'));
  if (path.empty() || path.front() != '/' || path.size() > kMaxPathBytes) return std::nullopt;
  path.remove_prefix(1);
  std::vector<std::string> segments;
  while (true) {
    size_t slash = path.find('/');
    std::string_view raw = path.substr(0, slash);
    bool last = slash == std::string_view::npos;
    // An empty piece is allowed only at the end: "/" gives {""} and "/k/" ends with "", but
    // "/a//b" fails.
    if (raw.empty() && !last) return std::nullopt;
    auto decoded = percentDecode(raw);
    // The checks run on the decoded text, so "%2e%2e" is refused as ".." and "%2F" as a slash.
    if (!decoded || *decoded == "." || *decoded == ".." ||
        decoded->find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      return std::nullopt;
    }
    segments.push_back(std::move(*decoded));
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

std::string queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = pair.find('=');
    // Names are compared still encoded, so an escaped name never matches; a pair with no "="
    // matches with an empty value.
    if (pair.substr(0, eq) != name) continue;
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    std::replace(value.begin(), value.end(), '+', ' ');
    // "+" becomes a blank before decoding, so an escaped "%2B" still yields a literal plus.
    return percentDecode(value).value_or("");
  }
  return {};
}

}  // namespace fz
