/*
 * Chooses the card font once per run. fc-match is asked for the monospace file, and its answer is
 * trimmed of line ends. The answer is accepted only if it is an absolute path without the graph's
 * special characters and names a regular file; otherwise the fixed fallback path is used.
 */
#include "media/card_font.h"

#include <sys/stat.h>

#include <chrono>

#include "media/tools.h"
#include "util/process.h"

namespace fz {
namespace {

constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// A missing tool, run error or failing status from fc-match counts as an empty answer, which leads
// to the fallback.
constexpr auto kFontconfigLimit = std::chrono::seconds(10);

bool isFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "fontfile=%s" stands in the graph without quotes, so its path must hold none of the
// characters that either of the graph's parsers reads specially.
bool plainPath(const std::string& path) {
  // Relative paths are refused, as are empty ones.
  if (path.empty() || path[0] != '/') return false;
  for (unsigned char c : path) {
    if (c < 0x20 || c == '\\' || c == '\'' || c == ':' || c == ',' || c == ';' || c == '[' ||
        c == ']' || c == '=')
      return false;
  }
  return true;
}

std::string askFontconfig() {
  std::string program = findTool("fc-match");
  if (program.empty()) return {};
  Collected answer = runCollected({program, "-f", "%{file}", "monospace"}, kFontconfigLimit);
  if (!answer.error.empty() || !answer.status.success()) return {};
  return answer.output;
}

}  // namespace

std::string chooseCardFont(const std::string& fontconfigAnswer, const std::string& fallback) {
  std::string path = fontconfigAnswer;
  // Only trailing CR and LF are stripped; any left inside the path are below 0x20 and fail
  // plainPath.
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
    path.pop_back();
  if (plainPath(path) && isFile(path)) return path;
  return fallback;
}

const std::string& cardFont() {
  // A function-local static, so fontconfig is asked on the first call only, and the language makes
  // that initialisation happen once even across threads.
  static const std::string font = chooseCardFont(askFontconfig(), kFallbackFont);
  return font;
}

}  // namespace fz
