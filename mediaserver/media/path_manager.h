// Finds and creates paths by name, following the configuration's path entries.
#pragma once

#include "mediaserver/core/config.h"
#include "mediaserver/media/path.h"

#include <boost/asio/io_context.hpp>

#include <map>
#include <memory>
#include <string>

namespace fz::mediaserver {

class PathManager {
 public:
  // config outlives the manager (it belongs to the server object that owns both).
  PathManager(boost::asio::io_context& io, const ServerConfig& config);

  // Creates the named paths that play a standby clip, loading their clips; returns an
  // error text when a clip cannot be used.
  std::string start();

  // An existing path, or nothing.
  Path* find(const std::string& name);
  // An existing path, or a new one when the configuration has an entry for the name;
  // nothing when no entry matches.
  Path* findOrCreate(const std::string& name);
  // Called after a publisher or reader left: drops the path later if nobody uses it.
  void release(const std::string& name);

  const std::map<std::string, std::unique_ptr<Path>>& paths() const { return paths_; }

 private:
  std::shared_ptr<const Mp4Clip> clipFor(const std::string& fileName, std::string& error);

  boost::asio::io_context& io_;
  const ServerConfig& config_;
  std::map<std::string, std::unique_ptr<Path>> paths_;
  std::map<std::string, std::shared_ptr<const Mp4Clip>> clips_;
};

// Whether a client-supplied path name may name a path at all.
bool isValidPathName(std::string_view name);

}  // namespace fz::mediaserver
