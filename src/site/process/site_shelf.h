// The activities' shelf in a site process: the party file is the application's, reached
// through "Mac.Load" and "Mac.Save". The calls wait for their answer without a time limit.
#pragma once

#include "apps/movie.h"
#include "site/process/rpc.h"

namespace fz {

class SiteShelf : public apps::Shelf {
 public:
  // The client outlives this (the site side owns both, and stops the activities first).
  explicit SiteShelf(RpcClient& mac);

  // Nothing for names that are no activity kind's (nor "reel"), or when the call fails.
  std::optional<std::string> Load(const std::string& name) override;
  // Refuses other names and values over 64 MiB with "not kept" before calling.
  std::string Save(const std::string& name, const std::string& bytes) override;

 private:
  RpcClient& mac_;
};

}  // namespace fz
