// Reading the WebVTT text ffmpeg makes of a subtitle track.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "media/cue.h"

namespace fz {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n' || c == '\v';
}

size_t digitsAt(std::string_view s, size_t at) {
  size_t n = 0;
  while (at + n < s.size() && isDigit(s[at + n]))
    ++n;
  return n;
}

// Matches "MM:SS.mmm" (one or two digits of minutes) at `at`; the end, or nothing.
std::optional<size_t> minutesAt(std::string_view s, size_t at) {
  size_t minutes = digitsAt(s, at);
  if (minutes < 1 || minutes > 2) return std::nullopt;
  size_t p = at + minutes;
  if (p >= s.size() || s[p] != ':' || digitsAt(s, p + 1) != 2) return std::nullopt;
  p += 3;
  if (p >= s.size() || s[p] != '.' || digitsAt(s, p + 1) < 3) return std::nullopt;
  return p + 4;
}

// Matches a WebVTT time, "H:MM:SS.mmm" or "MM:SS.mmm", at `at`; the end, or nothing.
std::optional<size_t> timeAt(std::string_view s, size_t at) {
  size_t hours = digitsAt(s, at);
  if (hours > 0 && at + hours < s.size() && s[at + hours] == ':') {
    if (auto end = minutesAt(s, at + hours + 1)) return end;
  }
  return minutesAt(s, at);
}

struct Timing {
  std::string_view start;
  std::string_view end;
};

// A timing that starts at `at`: a time, blanks, "-->", blanks, a time.
std::optional<Timing> timingAt(std::string_view line, size_t at) {
  std::optional<size_t> startEnd = timeAt(line, at);
  if (!startEnd) return std::nullopt;
  size_t p = *startEnd;
  size_t blanks = 0;
  while (p < line.size() && isBlank(line[p])) {
    ++p;
    ++blanks;
  }
  if (blanks == 0 || line.substr(p, 3) != "-->") return std::nullopt;
  p += 3;
  blanks = 0;
  while (p < line.size() && isBlank(line[p])) {
    ++p;
    ++blanks;
  }
  if (blanks == 0) return std::nullopt;
  std::optional<size_t> endEnd = timeAt(line, p);
  if (!endEnd) return std::nullopt;
  return Timing{line.substr(at, *startEnd - at), line.substr(p, *endEnd - p)};
}

// The first "start --> end" in the line. Inside a run of digits, every start but the run's
// first and its last two has the same continuation as the first, so only those are tried:
// the search stays linear however long the run.
std::optional<Timing> findTiming(std::string_view line) {
  size_t at = 0;
  while (at < line.size()) {
    if (!isDigit(line[at])) {
      ++at;
      continue;
    }
    size_t end = at + digitsAt(line, at);
    for (size_t start : {at, std::max(at + 1, end - std::min<size_t>(end, 2)), end - 1}) {
      if (start < at || start >= end) continue;
      if (auto timing = timingAt(line, start)) return timing;
    }
    at = end;
  }
  return std::nullopt;
}

// Removes "<...>" tags (at least one character between the brackets).
std::string withoutTags(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos) break;  // no tag can close from here on
      if (close > i + 1) {
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  out.append(text.substr(i));
  return out;
}

// Removes "{\...}" style overrides.
std::string withoutOverrides(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '\\') {
      size_t close = text.find('}', i + 2);
      if (close == std::string_view::npos) break;  // no override can close from here on
      i = close + 1;
      continue;
    }
    out += text[i++];
  }
  out.append(text.substr(i));
  return out;
}

// Replaces the entities in one pass, so "&amp;lt;" stays "&lt;".
std::string withEntities(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}};
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, character] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out += character;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD, so that cues
// from files in other encodings can still be sent as JSON.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    bool ok = length > 0 && i + length <= text.size();
    uint32_t code = length == 1   ? c
                    : length == 2 ? (c & 0x1F)
                    : length == 3 ? (c & 0x0F)
                                  : (c & 0x07);
    for (size_t k = 1; ok && k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (ok) {
      static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\uFFFD";
      ++i;
    }
  }
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t feed = text.find('\n', start);
    lines.push_back(text.substr(start, feed == std::string_view::npos ? feed : feed - start));
    if (feed == std::string_view::npos) return lines;
    start = feed + 1;
  }
}

bool blankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), isBlank);
}

// The cue of one block (its lines between blank lines), if it has a timing and some text.
std::optional<Cue> blockCue(const std::vector<std::string_view>& block) {
  for (size_t i = 0; i < block.size(); ++i) {
    std::optional<Timing> timing = findTiming(block[i]);
    if (!timing) continue;
    std::string text;
    for (size_t k = i + 1; k < block.size(); ++k) {
      if (k > i + 1) text += '\n';
      text += block[k];
    }
    text = withEntities(withoutOverrides(withoutTags(text)));
    std::string_view shown = trimmed(text);
    if (shown.empty()) return std::nullopt;
    return Cue{vttSeconds(timing->start), vttSeconds(timing->end), validUtf8(shown)};
  }
  return std::nullopt;
}

}  // namespace

double vttSeconds(std::string_view text) {
  double total = 0;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    std::string_view part =
        text.substr(start, colon == std::string_view::npos ? colon : colon - start);
    double value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) value = 0;
    total = total * 60 + value;
    if (colon == std::string_view::npos) return total;
    start = colon + 1;
  }
}

std::vector<Cue> parseWebVTT(std::string_view text) {
  std::string unified;
  unified.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    unified += text[i];
  }

  // Blocks end at blank lines; the text's first and last lines never count as separators.
  std::vector<std::string_view> lines = splitLines(unified);
  std::vector<Cue> found;
  std::vector<std::string_view> block;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool separator = i > 0 && i + 1 < lines.size() && blankLine(lines[i]);
    if (!separator) block.push_back(lines[i]);
    if (separator || i + 1 == lines.size()) {
      if (auto cue = blockCue(block)) found.push_back(std::move(*cue));
      block.clear();
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Cue& a, const Cue& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.End < b.End;
  });
  return found;
}

}  // namespace fz
