/*
 * Text helpers that reduce text to lower-case a to z, format seconds as a clock, collapse Unicode
 * white space, and escape or fence text for markdown. EscapeLine and ImageFence both collapse
 * white space first, so what they write stays on one line.
 */
#include "apps/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fz::apps {
namespace {

constexpr double kLongestClock = 1e12;  // seconds; far beyond any film, well inside int64
constexpr std::string_view kMarkdownSpecials = "\\*_`{[<~=+";

// The byte length of the white-space character at the start of the text, or 0. The set is
// Unicode's White_Space property.
size_t spaceAt(std::string_view text) {
  if (text.empty()) return 0;
  // Bytes past the end read as 0, which matches no lead byte here, so a cut-off sequence counts as
  // no space and nothing is read beyond the text.
  auto b = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
  uint8_t c = b(0);
  // The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xc2 && (b(1) == 0x85 || b(1) == 0xa0)) return 2;  // U+0085, U+00A0
  if (c == 0xe1 && b(1) == 0x9a && b(2) == 0x80) return 3;    // U+1680
  if (c == 0xe2 && b(1) == 0x80) {
    uint8_t d = b(2);
    // Third bytes 0x80..0x8a are U+2000..U+200A, 0xa8 and 0xa9 are U+2028 and U+2029, and 0xaf is
    // U+202F.
    if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;  // U+2000..
  }
  if (c == 0xe2 && b(1) == 0x81 && b(2) == 0x9f) return 3;  // U+205F
  if (c == 0xe3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

}  // namespace

std::string Normal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Every byte of a multi-byte UTF-8 character lies outside a to z, so accented letters drop out
  // whole.
  for (char c : text) {
    if (c >= 'a' && c <= 'z')
      out += c;
    else if (c >= 'A' && c <= 'Z')
      out += char(c - 'A' + 'a');
  }
  return out;
}

std::string clock(double seconds) {
  if (!(seconds > 0)) seconds = 0;  // NaN too
  int64_t whole = int64_t(std::min(seconds, kLongestClock));
  // 3725 seconds gives h 1, m 2, s 5, "1:02:05".
  int64_t h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  if (h == 0) return fmt::format("{}:{:02}", m, s);
  return fmt::format("{}:{:02}:{:02}", h, m, s);
}

std::string collapseSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending = false;
  for (size_t i = 0; i < text.size();) {
    if (size_t n = spaceAt(text.substr(i))) {
      pending = !out.empty();
      i += n;
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out += text[i++];
  }
  return out;
}

std::string EscapeLine(std::string_view text) {
  std::string line = collapseSpace(text);
  std::string out;
  out.reserve(line.size() + line.size() / 4);
  for (char c : line) {
    if (kMarkdownSpecials.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string ImageFence(const Picture& picture, std::string_view alt) {
  std::string text = collapseSpace(alt);
  // A double quote would end the alt attribute early; the doubled braces in the format are literal
  // braces.
  std::replace(text.begin(), text.end(), '"', '\'');
  return fmt::format("```image {{alt=\"{}\" w={} h={}}}\n{}\n```\n", text, picture.W, picture.H,
                     picture.Ref);
}

}  // namespace fz::apps
