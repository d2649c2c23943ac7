/*
 * Makes relative paths absolute for ffmpeg; when resolving fails, the path comes back as given.
 */
#include "media/input_path.h"

#include <filesystem>
#include <system_error>

namespace fz {

std::string ffmpegInput(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // lexically_normal removes "." and ".." parts without touching the file system.
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace fz
