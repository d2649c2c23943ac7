// The title a file is shown under in the list and to guests.
#include <string_view>
#include <vector>

#include "media/format.h"
#include "media/kinds.h"
#include "media/text_case.h"

namespace fz {
namespace {

// Words left lower case when a title is recased, unless they come first.
constexpr std::string_view kSmallWords[] = {"a",  "an", "and", "at", "by",  "for",
                                            "in", "of", "on",  "or", "the", "to"};

// Compared after ASCII lower-casing; the first such word after the first word ends the title.
constexpr std::string_view kReleaseWords[] = {
    "hevc",   "xvid", "divx", "dvdrip", "bdrip", "brrip",  "bluray", "webdl", "web-dl",
    "webrip", "hdtv", "aac",  "ac3",    "dts",   "proper", "repack", "remux", "10bit"};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string asciiLower(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// A word that ends a title: a resolution, a codec, a source or a release note.
bool isReleaseTag(std::string_view word) {
  std::string w = asciiLower(word);
  std::string_view v = w;
  // \d{3,4}p
  if ((v.size() == 4 || v.size() == 5) && v.back() == 'p' && allDigits(v.substr(0, v.size() - 1)))
    return true;
  // [hx]\.?26[45]
  if ((v.size() == 4 || v.size() == 5) && (v[0] == 'h' || v[0] == 'x')) {
    // Accepts "264" and ".264" alike, so "x264" and "h.265" match.
    std::string_view rest = v.substr(1);
    if (rest.size() == 4 && rest[0] == '.') rest.remove_prefix(1);
    if (rest == "264" || rest == "265") return true;
  }
  for (std::string_view tag : kReleaseWords) {
    if (v == tag) return true;
  }
  return false;
}

// s\d+e\d+, any case.
bool isEpisodeTag(std::string_view word) {
  std::string w = asciiLower(word);
  // The first e after the s splits season from episode, so "s01e02" reads as 01 and 02; both sides
  // must be non-empty digit runs.
  if (w.size() < 4 || w[0] != 's') return false;
  size_t e = w.find('e', 1);
  if (e == std::string::npos) return false;
  return allDigits(std::string_view(w).substr(1, e - 1)) &&
         allDigits(std::string_view(w).substr(e + 1));
}

bool isSmallWord(std::string_view word) {
  for (std::string_view small : kSmallWords) {
    if (word == small) return true;
  }
  return false;
}

// Dots and underscores separate words; runs of them make no empty words, and hyphens stay inside
// words.
std::vector<std::string> splitWords(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (char c : name) {
    if (c == '.' || c == '_') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::string displayTitle(const std::string& path) {
  std::string name = stem(path);
  // A stem that already holds spaces is treated as a finished title and kept as it is.
  if (name.find(' ') != std::string::npos) return name;

  std::vector<std::string> words = splitWords(name);
  // A stem of only dots and underscores gives no words, so the whole base name is shown.
  if (words.empty()) return baseName(path);
  // Starts at 1 so the first word always stays, and only the part before a hyphen is tested, so
  // "1080p-group" counts. "the.big.sleep.1946.1080p.bluray" keeps four words.
  for (size_t i = 1; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (isReleaseTag(word.substr(0, word.find('-')))) {
      words.resize(i);
      break;
    }
  }

  std::string joined;
  for (const std::string& word : words)
    joined += word;
  // Recases only when the words have a lower-case letter and no upper-case one; "The.Big.Sleep"
  // keeps its own case.
  bool allLower = lowerText(joined) == joined && upperText(joined) != joined;
  if (allLower) {
    // Episode tags go fully upper case, small words stay lower unless first, and every other word
    // gets a capital first letter. The example above becomes "The Big Sleep 1946".
    for (size_t i = 0; i < words.size(); ++i) {
      if (isEpisodeTag(words[i])) {
        words[i] = upperText(words[i]);
      } else if (i == 0 || !isSmallWord(words[i])) {
        words[i] = upperFirst(words[i]);
      }
    }
  }

  std::string title;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) title += ' ';
    title += words[i];
  }
  return title;
}

}  // namespace fz
