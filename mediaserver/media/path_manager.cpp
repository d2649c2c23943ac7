/*
 * Owns the server's Path objects by name, plus a cache of standby clips shared between paths.
 * start creates each fixed-name always-available path up front. findOrCreate creates other
 * configured paths on demand, and release later drops a path with no source and no readers.
 */
#include "mediaserver/media/path_manager.h"

#include "mediaserver/core/log.h"

#include <boost/asio/post.hpp>

namespace fz::mediaserver {

constexpr size_t kMaxPaths = 1000;

bool isValidPathName(std::string_view name) {
  // Accepts 1 to 256 letters, digits and _-.~/, with no slash at either end and no '..' or '//'.
  if (name.empty() || name.size() > 256 || name.front() == '/' || name.back() == '/') return false;
  for (char c : name) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
              c == '~' || c == '/';
    if (!ok) return false;
  }
  return name.find("..") == std::string_view::npos && name.find("//") == std::string_view::npos;
}

PathManager::PathManager(boost::asio::io_context& io, const ServerConfig& config)
    : io_(io), config_(config) {}

std::string PathManager::start() {
  for (const auto& pathConfig : config_.paths) {
    // Pattern and match-all entries have no single name and are left to findOrCreate; a clip that
    // fails to load fails the whole start.
    if (pathConfig.pattern || pathConfig.matchesAll || !pathConfig.alwaysAvailable) continue;
    std::string error;
    auto clip = clipFor(pathConfig.alwaysAvailableFile, error);
    if (!clip) return fmt::format("path '{}': {}", pathConfig.name, error);
    paths_[pathConfig.name] = std::make_unique<Path>(io_, pathConfig.name, pathConfig, clip);
  }
  return "";
}

std::shared_ptr<const Mp4Clip> PathManager::clipFor(const std::string& fileName,
                                                    std::string& error) {
  // Paths naming the same file share one clip; failed loads are not cached and are retried on the
  // next call.
  if (auto it = clips_.find(fileName); it != clips_.end()) return it->second;
  auto clip = std::make_shared<Mp4Clip>();
  error = loadMp4Clip(fileName, *clip);
  if (!error.empty()) return nullptr;
  clips_[fileName] = clip;
  return clip;
}

Path* PathManager::find(const std::string& name) {
  auto it = paths_.find(name);
  return it == paths_.end() ? nullptr : it->second.get();
}

Path* PathManager::findOrCreate(const std::string& name) {
  if (Path* path = find(name)) return path;
  // New paths are refused past kMaxPaths or when no config entry matches the name.
  if (!isValidPathName(name) || paths_.size() >= kMaxPaths) return nullptr;
  const PathConfig* pathConfig = findPathConfig(config_, name);
  if (!pathConfig) return nullptr;
  std::shared_ptr<const Mp4Clip> clip;
  if (pathConfig->alwaysAvailable) {
    std::string error;
    clip = clipFor(pathConfig->alwaysAvailableFile, error);
    // The path is still created, only without a standby loop.
    if (!clip) logWarn("[path {}] no standby clip: {}", name, error);
  }
  auto& slot = paths_[name];
  slot = std::make_unique<Path>(io_, name, *pathConfig, clip);
  return slot.get();
}

void PathManager::release(const std::string& name) {
  // The erase runs later on the io_context, after the caller returns, and idle() is checked then,
  // so a path that gained a source or reader meanwhile stays.
  boost::asio::post(io_, [this, name] {
    auto it = paths_.find(name);
    if (it != paths_.end() && it->second->idle()) paths_.erase(it);
  });
}

}  // namespace fz::mediaserver
