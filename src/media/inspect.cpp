/*
 * Learns what a media file holds by running ffmpeg with only an input and reading the description
 * it prints. parseInspect walks the text line by line, trying each line in turn as an input
 * header, chapter marker, duration, stream or metadata line. Streams are appended as found.
 * Metadata is attributed by its indentation and by whether a stream or the chapter list has
 * started. Output without an "Input #" line counts as a failure, with its last non-blank line as
 * the error.
 */
#include "media/inspect.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "media/tools.h"
#include "util/process.h"

namespace fz {
namespace {

// How long ffmpeg may take to describe one input.
constexpr std::chrono::seconds kInspectLimit{30};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// \w of the patterns: ASCII letters, digits and "_".
bool isWordChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr clips to the text's length, so a shorter text simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// A small cursor for matching the description's fixed line shapes, left to right.
struct Cursor {
  // The part not yet matched; each successful step removes what it took from the front.
  std::string_view rest;

  // On a mismatch, rest is left unchanged.
  bool literal(std::string_view text) {
    if (!startsWith(rest, text)) return false;
    rest.remove_prefix(text.size());
    return true;
  }
  // One or more characters that satisfy the test.
  template <typename Test>
  std::string_view run(Test test) {
    // When the first character fails the test, this returns an empty view and leaves rest as it
    // was; callers check for emptiness themselves.
    size_t n = 0;
    while (n < rest.size() && test(rest[n]))
      ++n;
    std::string_view taken = rest.substr(0, n);
    rest.remove_prefix(n);
    return taken;
  }
  // An opening character, anything but the closing one, the closing one.
  bool bracketed(char open, char close, std::string_view* inside) {
    if (rest.empty() || rest[0] != open) return false;
    // The closer is searched from position 1, so "[]" gives an empty inside; without a closer,
    // nothing is consumed.
    size_t end = rest.find(close, 1);
    if (end == std::string_view::npos) return false;
    if (inside) *inside = rest.substr(1, end - 1);
    rest.remove_prefix(end + 1);
    return true;
  }
};

// "  Duration: HH:MM:SS.frac"; an unknown length ("N/A") does not match.
bool parseDuration(std::string_view line, double& duration) {
  Cursor at{line};
  if (!at.literal("  Duration: ")) return false;
  std::string_view hours = at.run(isDigit);
  if (hours.empty() || !at.literal(":")) return false;
  std::string_view minutes = at.run(isDigit);
  if (minutes.empty() || !at.literal(":")) return false;
  std::string_view seconds = at.run(isDigit);
  if (seconds.empty()) return false;
  std::string secondsText(seconds);
  // The fraction is tried on a copy, so a "." without digits is simply ignored.
  Cursor fraction = at;
  if (fraction.literal(".")) {
    std::string_view digits = fraction.run(isDigit);
    if (!digits.empty()) secondsText += "." + std::string(digits);
  }
  // "01:02:03.50" gives 3600 + 120 + 3.5 = 3723.5.
  duration = std::strtod(std::string(hours).c_str(), nullptr) * 3600 +
             std::strtod(std::string(minutes).c_str(), nullptr) * 60 +
             std::strtod(secondsText.c_str(), nullptr);
  return true;
}

// "  Stream #0:1[0x1100](fre): Subtitle: hdmv_pgs_subtitle (default)"
bool parseStream(std::string_view line, StreamInfo& stream) {
  Cursor at{line};
  // Both stream numbers must be present, but their values are not kept.
  if (!at.literal("  Stream #") || at.run(isDigit).empty() || !at.literal(":") ||
      at.run(isDigit).empty()) {
    return false;
  }
  // The bracketed id and the parenthesised language are each optional; only the language is kept,
  // and it stays empty when absent.
  at.bracketed('[', ']', nullptr);
  std::string_view lang;
  at.bracketed('(', ')', &lang);
  if (!at.literal(": ")) return false;
  std::string_view kind = at.run(isWordChar);
  if (kind.empty() || !at.literal(": ")) return false;
  // The codec runs up to the first blank or comma, as in "hdmv_pgs_subtitle".
  std::string_view codec = at.run([](char c) { return !isSpace(c) && c != ','; });
  if (codec.empty()) return false;

  stream = StreamInfo{};
  stream.Kind = kind;
  stream.Codec = codec;
  stream.Lang = lang;
  // The disposition flags are found anywhere in the line.
  stream.Default = line.find("(default)") != std::string_view::npos;
  stream.Forced = line.find("(forced)") != std::string_view::npos;
  stream.Cover = line.find("(attached pic)") != std::string_view::npos;
  return true;
}

struct MetadataLine {
  size_t indent = 0;
  std::string key;  // lower case
  std::string_view value;
};

// "    title           : Some Title"
bool parseMetadata(std::string_view line, MetadataLine& metadata) {
  // At least one leading space is needed; a line of only spaces fails.
  size_t indent = line.find_first_not_of(' ');
  if (indent == 0 || indent == std::string_view::npos) return false;
  // The first colon splits key from value and must be followed by a space, so the value may itself
  // contain colons.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon + 1 >= line.size() || line[colon + 1] != ' ')
    return false;
  std::string_view key = line.substr(indent, colon - indent);
  while (!key.empty() && isSpace(key.back()))
    key.remove_suffix(1);
  if (key.empty()) return false;  // a key of blanks names nothing we read
  metadata.indent = indent;
  metadata.key.assign(key);
  for (char& c : metadata.key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The value is trimmed at both ends; an empty value still parses.
  metadata.value = trim(line.substr(colon + 2));
  return true;
}

}  // namespace

Inspection parseInspect(const std::string& output) {
  Inspection result;
  bool seenInput = false;
  bool inChapters = false;
  std::string lastLine;

  std::string_view text = output;
  // Each pass cuts one line off the front; the last line needs no newline.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Removes CR before LF, so CRLF output parses the same way.
    while (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);

    std::string_view trimmed = trim(line);
    // Kept as the error message in case no input header appears.
    if (!trimmed.empty()) lastLine = trimmed;

    StreamInfo stream;
    MetadataLine metadata;
    // Duration is tried before metadata, which would also accept its line under the key
    // "duration".
    if (startsWith(line, "Input #")) {
      seenInput = true;
    } else if (startsWith(line, "  Chapters:")) {
      inChapters = true;
    } else if (parseDuration(line, result.duration)) {
    } else if (parseStream(line, stream)) {
      result.streams.push_back(std::move(stream));
    } else if (parseMetadata(line, metadata)) {
      // Indent 4 before any stream is the file's own title and artist, but not once "  Chapters:"
      // has been seen. Indent 6 after a stream gives that stream's title only.
      if (metadata.indent == 4 && result.streams.empty() && !inChapters) {
        if (metadata.key == "title") result.title = metadata.value;
        if (metadata.key == "artist") result.artist = metadata.value;
      } else if (metadata.indent == 6 && !result.streams.empty() && metadata.key == "title") {
        result.streams.back().Title = metadata.value;
      }
    }
  }

  // Without an "Input #" line, the last non-blank line becomes the error, or a generic message
  // when there was none.
  if (!seenInput) result.error = lastLine.empty() ? "ffmpeg couldn't read it" : lastLine;
  return result;
}

Inspection inspect(const std::string& path) {
  // A relative name could read as an option or a protocol ("-", "concat:..."): ffmpeg is
  // always given the absolute path of a local file.
  std::string input = path;
  // Unlike ffmpegInput, this path is not lexically normalised.
  if (!input.empty() && input[0] != '/') {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(input, ec);
    if (!ec) input = absolute.string();
  }
  // -hide_banner shortens the description and -nostdin keeps ffmpeg from reading the terminal. The
  // exit status is not checked, only a run error, because ffmpeg given no output file ends with an
  // error after describing the input.
  Command command = ffmpegCmd(kInspectLimit, {}, {"-hide_banner", "-nostdin", "-i", input});
  Collected collected = runCollected(command.argv, command.timeLimit);
  // A non-empty run error gives an inspection that holds only that error and no streams.
  if (!collected.error.empty()) {
    Inspection failed;
    failed.error = collected.error;
    return failed;
  }
  return parseInspect(collected.output);
}

}  // namespace fz
