/*
 * Sorts paths into kinds by extension, looked up in fixed tables of dotted lower-case extensions
 * and of subtitle codec names. rawExt finds the extension as written. ext lower-cases it for the
 * table lookups, while stem strips the form as written from the base name. kindOf and shareable
 * check the same tables, and kindOf tests PDF, database and text before audio, so the first match
 * decides and anything unlisted falls through to "video".
 */
#include "media/kinds.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace fz {
namespace {

// Entries are compared with ext's output, so each must stay lower-case and keep its leading dot.
constexpr std::array<std::string_view, 61> kVideo = {
    ".mp4", ".m4v",  ".mkv",  ".mk3d", ".mov",  ".qt",     ".avi",  ".webm",  ".ts",
    ".mts", ".m2ts", ".m2t",  ".tp",   ".trp",  ".mpg",    ".mpeg", ".mpe",   ".m1v",
    ".m2v", ".vob",  ".evo",  ".wmv",  ".asf",  ".flv",    ".f4v",  ".3gp",   ".3g2",
    ".ogv", ".ogm",  ".rm",   ".rmvb", ".divx", ".xvid",   ".dv",   ".dif",   ".mxf",
    ".nut", ".y4m",  ".h264", ".264",  ".h265", ".265",    ".hevc", ".ivf",   ".gxf",
    ".bik", ".smk",  ".nsv",  ".amv",  ".wtv",  ".dvr-ms", ".vro",  ".mjpeg", ".mjpg",
    ".roq", ".avs",  ".cpk",  ".nuv",  ".mod",  ".tod",    ".mqv"};

constexpr std::array<std::string_view, 51> kAudio = {
    ".mp3",  ".mp2", ".mp1",  ".m4a",   ".m4b", ".m4r",  ".aac", ".adts", ".flac", ".wav", ".wave",
    ".w64",  ".aif", ".aiff", ".aifc",  ".caf", ".ogg",  ".oga", ".opus", ".spx",  ".wma", ".ac3",
    ".eac3", ".ec3", ".dts",  ".dtshd", ".thd", ".mlp",  ".ape", ".wv",   ".tta",  ".tak", ".mka",
    ".mpc",  ".ra",  ".amr",  ".awb",   ".au",  ".snd",  ".voc", ".ofr",  ".dsf",  ".dff", ".shn",
    ".gsm",  ".qcp", ".8svx", ".sln",   ".xa",  ".rf64", ".bwf"};

constexpr std::array<std::string_view, 4> kDatabase = {".db", ".sqlite", ".sqlite3", ".db3"};

// Text documents with the format name the document converter is given.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kText = {{
    {".docx", "docx"},         {".odt", "odt"},        {".rtf", "rtf"},       {".epub", "epub"},
    {".fb2", "fb2"},           {".html", "html"},      {".htm", "html"},      {".xhtml", "html"},
    {".tex", "latex"},         {".latex", "latex"},    {".typ", "typst"},     {".md", "markdown"},
    {".markdown", "markdown"}, {".txt", "markdown"},   {".rst", "rst"},       {".org", "org"},
    {".textile", "textile"},   {".wiki", "mediawiki"}, {".adoc", "asciidoc"}, {".dbk", "docbook"},
    {".opml", "opml"},         {".ipynb", "ipynb"},    {".pptx", "pptx"},     {".xlsx", "xlsx"},
    {".csv", "csv"},           {".tsv", "tsv"},
}};

constexpr std::array<std::string_view, 4> kSubtitleFiles = {".srt", ".vtt", ".ass", ".ssa"};

// Codec names are matched exactly as given, with no lower-casing.
constexpr std::array<std::string_view, 7> kTextSubtitleCodecs = {"subrip",   "srt",    "ass", "ssa",
                                                                 "mov_text", "webvtt", "text"};

template <size_t N>
bool member(const std::array<std::string_view, N>& table, std::string_view item) {
  // A linear scan, so the tables need no particular order.
  return std::find(table.begin(), table.end(), item) != table.end();
}

// The extension as it stands in the path: from the last "." of the last element.
std::string_view rawExt(std::string_view path) {
  // Walks back from the end, and a '/' met before any dot means the last element has no extension:
  // "dir.d/file" gives empty, and so does "dir/file.mkv/", because its trailing slash is seen
  // first. A leading dot counts, so ".bashrc" is all extension.
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

}  // namespace

std::string ext(const std::string& path) {
  std::string found(rawExt(path));
  for (char& c : found) {
    // Lower-cases ASCII only, so ".MKV" matches ".mkv" while other bytes pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return found;
}

std::string baseName(const std::string& path) {
  // Trailing slashes are ignored: for "a/b//" end is 2 and the slash before it is 1, giving "b". A
  // path of only slashes yields "/" and an empty path yields "".
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "" : "/";
  size_t slash = path.rfind('/', end);
  return path.substr(slash == std::string::npos ? 0 : slash + 1,
                     end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

std::string stem(const std::string& path) {
  std::string name = baseName(path);
  std::string_view extension = rawExt(path);
  // The raw extension is matched against the name's tail in its original case; for "dir/file.mkv/"
  // rawExt is empty, so the stem stays "file.mkv".
  if (!extension.empty() && name.size() >= extension.size() &&
      std::string_view(name).substr(name.size() - extension.size()) == extension) {
    name.resize(name.size() - extension.size());
  }
  return name;
}

bool shareable(const std::string& path) {
  std::string e = ext(path);
  // Extensions in none of the tables, subtitle files included, are not shareable, even though
  // kindOf would call them "video".
  return member(kVideo, e) || member(kAudio, e) || e == ".pdf" || member(kDatabase, e) ||
         !textFormat(path).empty();
}

std::string kindOf(const std::string& path) {
  std::string e = ext(path);
  if (e == ".pdf") return "pdf";
  if (member(kDatabase, e)) return "db";
  if (!textFormat(path).empty()) return "text";
  if (member(kAudio, e)) return "audio";
  return "video";
}

bool isSubtitleFile(const std::string& path) {
  return member(kSubtitleFiles, ext(path));
}

std::string textFormat(const std::string& path) {
  std::string e = ext(path);
  for (const auto& [extension, format] : kText) {
    if (extension == e) return std::string(format);
  }
  return {};
}

bool isTextSubtitleCodec(const std::string& codec) {
  return member(kTextSubtitleCodecs, codec);
}

}  // namespace fz
