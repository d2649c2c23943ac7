// Subtitle tracks of a movie: streams inside it, and files beside it or attached to it.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "media/inspect.h"
#include "media/kinds.h"
#include "media/languages.h"
#include "media/text_case.h"
#include "media/tracks.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

// Only ASCII letters, digits and underscore count, so the bytes of other UTF-8 letters act as word
// boundaries.
bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The characters that split a file name into words: "en_forced-2" gives "en", "forced", "2".
bool isSeparator(char c) {
  return c == '.' || c == '_' || c == '-' || c == ' ';
}

// "forced" standing as a word of its own (\bforced\b, any case).
bool saysForced(std::string_view text) {
  // Lower-casing first makes the search blind to case; the boundary test then only needs ASCII.
  std::string lower = lowerText(text);
  std::string_view v = lower;
  // Every occurrence is tried, resuming one past the last hit, so "unforced forced" still matches
  // at its second occurrence.
  for (size_t at = v.find("forced"); at != std::string_view::npos; at = v.find("forced", at + 1)) {
    bool startsWord = at == 0 || !isWordChar(v[at - 1]);
    size_t end = at + 6;
    bool endsWord = end == v.size() || !isWordChar(v[end]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::vector<std::string_view> splitAtSeparators(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  // The extra pass at i == size flushes the last word; leading, trailing or repeated separators
  // give no empty words, so "..en--forced" yields "en" and "forced".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      if (i > start) words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

size_t codePoints(std::string_view text) {
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "fra" is 3, and "日本語" is
  // also 3 though it takes 9 bytes.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The language a subtitle file's name gives, as a lower-case code; empty when none.
std::string languageOfWords(std::string_view rest) {
  // The first word naming a language wins: with up to three characters it must be a code
  // languageBase knows, longer it must be a language name; the result is the code for that name
  // when there is one, else the lower-cased word itself.
  for (std::string_view word : splitAtSeparators(rest)) {
    std::string lower = lowerText(word);
    bool names = codePoints(word) <= 3 ? !languageBase(std::string(word)).empty()
                                       : !languageCodeForName(lower).empty();
    if (!names) continue;
    std::string code = languageCodeForName(lower);
    return code.empty() ? lower : code;
  }
  return {};
}

}  // namespace

Track subtitleFile(const std::string& subtitlePath, const std::string& moviePath) {
  // Lower-cased from here on: only the language and the word "forced" are read from it.
  std::string rest = lowerText(stem(subtitlePath));
  // Dropping the movie's stem keeps its words out of the search: for "Heat.2.en.srt" beside
  // "Heat.2.mkv" only ".en" remains, so "2" is never read as a language.
  if (!moviePath.empty()) {
    std::string movieStem = lowerText(stem(moviePath));
    if (rest.compare(0, movieStem.size(), movieStem) == 0) rest.erase(0, movieStem.size());
  }
  std::string code = languageOfWords(rest);
  std::string name = code.empty() ? "" : languageName(code);

  Track track;
  track.Key = "file:" + subtitlePath;
  track.Kind = "file";
  track.Path = subtitlePath;
  track.Lang = code;
  // The label is the language name or "Subtitles", then " (forced)" when the rest says so, then
  // baseName of the path in parentheses.
  track.Label = fmt::format("{}{} ({})", name.empty() ? "Subtitles" : name,
                            saysForced(rest) ? " (forced)" : "", baseName(subtitlePath));
  // Subtitle files always count as text here, unlike embedded streams, whose codec decides.
  track.Text = true;
  return track;
}

std::vector<Track> embeddedSubtitles(const std::string& path) {
  std::vector<Track> tracks;
  // k counts subtitle streams only, so keys "s:0", "s:1" number among the subtitles, not among all
  // streams of the file.
  int k = 0;
  for (const StreamInfo& stream : inspect(path).streams) {
    if (stream.Kind != "Subtitle") continue;
    Track track;
    track.Text = isTextSubtitleCodec(stream.Codec);
    std::string label = languageName(stream.Lang);
    // Without a known language name the label falls back to a number from 1: the third subtitle
    // stream is "Track 3".
    if (label.empty()) label = fmt::format("Track {}", k + 1);
    // A title that only repeats the label, in any case, is not appended again.
    if (!stream.Title.empty() && !equalIgnoringCase(stream.Title, label))
      label += " \u2013 " + stream.Title;
    if (stream.Forced) label += " (forced)";
    // Picture-based codecs can't be sent to viewers as text, so the label marks them as burn-in
    // only.
    if (!track.Text) label += " [picture: burn-in only]";
    track.Key = fmt::format("s:{}", k);
    track.Kind = "embedded";
    track.Index = k;
    track.Codec = stream.Codec;
    track.Lang = stream.Lang;
    track.Label = std::move(label);
    tracks.push_back(std::move(track));
    ++k;
  }
  return tracks;
}

std::vector<Track> subtitlesBeside(const std::string& path) {
  fs::path movie(path);
  fs::path folder = movie.parent_path();
  std::string movieStem = lowerText(stem(path));

  std::vector<std::string> names;
  std::error_code ec;
  // A movie given as a bare file name has an empty parent, so the current folder is listed and its
  // subtitle paths stay bare names.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
  // Listing errors end the loop quietly: a missing folder gives no tracks rather than a failure.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // An entry whose type can't be read is not skipped, since is_directory then reports false.
    if (it->is_directory(typeError)) continue;
    std::string name = it->path().filename().string();
    // Hidden files and names that are not subtitle files are left out.
    if (name.empty() || name[0] == '.' || !isSubtitleFile(name)) continue;
    // The name must start with the movie's stem ignoring case, so "Movie.EN.srt" goes with
    // "movie.mkv".
    if (lowerText(stem(name)).compare(0, movieStem.size(), movieStem) != 0) continue;
    names.push_back(std::move(name));
  }
  // Sorting by name makes the order independent of how the directory happens to list its entries.
  std::sort(names.begin(), names.end());

  std::vector<Track> tracks;
  for (const std::string& name : names) {
    std::string subtitlePath = folder.empty() ? name : (folder / name).string();
    tracks.push_back(subtitleFile(subtitlePath, path));
  }
  return tracks;
}

std::vector<Track> findSubtitles(const std::string& path) {
  // Embedded tracks come first, then the files beside the movie.
  std::vector<Track> tracks = embeddedSubtitles(path);
  for (Track& track : subtitlesBeside(path))
    tracks.push_back(std::move(track));
  return tracks;
}

std::vector<Track> findTracks(const std::string& moviePath,
                              const std::vector<std::string>& attachedFiles) {
  std::vector<Track> tracks = findSubtitles(moviePath);
  // Keys already offered, so a file that lies beside the movie or is attached twice is listed only
  // once.
  std::set<std::string> keys;
  for (const Track& track : tracks)
    keys.insert(track.Key);
  for (const std::string& file : attachedFiles) {
    std::error_code ec;
    // Attached files that no longer exist are dropped silently; the key is compared on the exact
    // path string.
    if (!fs::exists(file, ec) || keys.count("file:" + file) > 0) continue;
    keys.insert("file:" + file);
    tracks.push_back(subtitleFile(file, moviePath));
  }
  return tracks;
}

}  // namespace fz
