/*
 * Serves guest files either from a folder on disk or from the embedded copy. The constructor picks
 * the folder once, and only when it holds viewer.html. read refuses any path that is not a plain
 * relative one before it touches either source.
 */
#include "web/guest_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/embedded.h"

namespace fz {
namespace fs = std::filesystem;

namespace {

// Rejects a leading '/', an empty, "." or ".." segment, and any NUL byte. So "a//b", "a/" and
// "x/../y" all fail, while "assets/host.js" passes.
bool safeRelative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  // The loop runs with start equal to the size once, so a trailing slash yields an empty last part
  // and is refused.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return path.find('\0') == std::string_view::npos;
}

}  // namespace

GuestFiles::GuestFiles(std::string folder) {
  std::error_code ec;
  // The error_code overload means a missing or unreadable folder falls back to the built-in copy
  // instead of throwing.
  if (!folder.empty() && fs::is_regular_file(fs::path(folder) / "viewer.html", ec)) {
    folder_ = std::move(folder);
  }
}

std::optional<std::string> GuestFiles::read(std::string_view relativePath) const {
  if (!safeRelative(relativePath)) return std::nullopt;
  if (folder_.empty()) {
    auto file = embeddedFile("host_web/" + std::string(relativePath));
    if (!file) return std::nullopt;
    return std::string(*file);
  }
  fs::path path = fs::path(folder_) / std::string(relativePath);
  std::error_code ec;
  // Directories and missing files give nothing rather than an empty string.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string installedGuestFolder() {
  std::error_code ec;
  // This relies on Linux's /proc/self/exe. On failure it returns an empty string, which the
  // constructor treats as "use the built-in copy".
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return (exe.parent_path() / ".." / "share" / "fizzmoot" / "host_web").lexically_normal();
}

}  // namespace fz
