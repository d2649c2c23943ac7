/*
 * Gives the activities a shelf inside the site process by forwarding each load and save to the
 * application over the "Mac." RPC client.
 */
#include "site/process/site_shelf.h"

#include "apps/registry.h"
#include "site/process/site_records.h"

namespace fz {

SiteShelf::SiteShelf(RpcClient& mac) : mac_(mac) {}

std::optional<std::string> SiteShelf::Load(const std::string& name) {
  if (!apps::isKeptName(name)) return std::nullopt;
  RpcResult result = mac_.call("Mac.Load", name);
  if (!result.error.empty()) return std::nullopt;
  std::string error;
  SiteKept kept = siteKeptFrom(result.reply, error);
  // A reply that fails to parse, says not OK, or names another file is treated like a missing one.
  if (!error.empty() || !kept.OK || kept.Name != name) return std::nullopt;
  return std::move(kept.B);
}

std::string SiteShelf::Save(const std::string& name, const std::string& bytes) {
  if (!apps::isKeptName(name) || bytes.size() > kMaxKeptBytes) return "not kept";
  return mac_.call("Mac.Save", toJson(SiteKept{name, bytes, true})).error;
}

}  // namespace fz
