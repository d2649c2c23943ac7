// The calls a site process makes on the application, each checked before it acts: the site
// faces strangers, so nothing it sends is trusted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "site/process/rpc.h"
#include "site/process/site_records.h"
#include "util/logger.h"

namespace fz {

class Party;

// Largest kept activity state, and pictures: one picture, and all of one site process's.
inline constexpr size_t kMaxKept = 64u << 20;
inline constexpr size_t kMaxPicture = 10u << 20;
inline constexpr int64_t kMaxPicturesPerSite = int64_t{400} << 20;

// What the checked calls reach in the application.
struct MacHooks {
  Logger log;
  std::function<void(const std::string&)> docAt;  // a database document's new place
  std::function<void(int64_t)> docPages;          // a text document's page count
  std::function<void(int64_t)> turned;            // a guest turned the shared page
  std::function<void()> paced;
  std::function<void(const std::string&)> arrived;
  std::shared_ptr<Party> party;  // null without an open party
  // Whether a name is an activity kind's (besides "reel", always kept).
  std::function<bool(std::string_view)> isActivityKind;
  // A frame grab of what is showing: the PNG, or an error text.
  std::function<RpcResult()> frame;
};

// Serves the "Mac." calls of one site process. Safe from any thread.
class MacCalls {
 public:
  explicit MacCalls(MacHooks hooks);

  RpcResult handle(const std::string& method, const Json& arg);

 private:
  RpcResult event(const SiteEvent& event);
  RpcResult load(const Json& name);
  RpcResult save(const SiteKept& kept);
  RpcResult putPicture(const SitePicture& picture);
  RpcResult picture(const Json& id);
  bool keptName(const std::string& name) const;

  MacHooks hooks_;
  std::atomic<int64_t> pictureBytes_{0};  // offered by this site process so far
};

}  // namespace fz
