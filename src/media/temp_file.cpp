/*
 * Creates uniquely named files in the system's temporary folder with mkstemps, can fill them with
 * bytes, and deletes lists of them; the creators return an empty path on failure, and
 * writeTempFile removes what it made.
 */
#include "media/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fz {

std::string tempFolder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  // A failed lookup falls back to /tmp; trailing slashes are trimmed so "/tmp/" and "/tmp" give
  // the same prefix, while "/" stays.
  if (ec || folder.empty()) return "/tmp";
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

std::string makeTempFile(std::string_view extension) {
  std::string pattern = tempFolder() + "/fizzmoot-XXXXXX" + std::string(extension);
  // mkstemps replaces the six X's and keeps the last extension.size() characters untouched: ".png"
  // keeps 4.
  int fd = ::mkstemps(pattern.data(), static_cast<int>(extension.size()));
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

std::string writeTempFile(std::string_view extension, std::string_view bytes) {
  std::string path = makeTempFile(extension);
  if (path.empty()) return {};
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file != nullptr;
  if (ok && !bytes.empty()) ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // A failing fclose also counts as failure, since buffered bytes may not have reached the file.
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::remove(path.c_str());
    return {};
  }
  return path;
}

std::string textFile(std::string_view text) {
  return writeTempFile(".txt", text);
}

void removeTempFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!path.empty()) std::remove(path.c_str());
  }
}

}  // namespace fz
