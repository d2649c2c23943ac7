/*
 * Serves pictures and frame grabs to the site process by calling the parent over its RpcClient.
 * Each answer is decoded and checked against what was asked for before it is used.
 */
#include "site/process/site_keeper.h"

#include "site/process/site_records.h"

namespace fz {

SiteKeeper::SiteKeeper(RpcClient& mac) : mac_(mac) {}

std::optional<StoredPicture> SiteKeeper::picture(const std::string& id) {
  RpcResult result = mac_.call("Mac.Picture", id);
  if (!result.error.empty()) return std::nullopt;
  std::string error;
  SitePicture found = sitePictureFrom(result.reply, error);
  // The picture bytes come beside the reply, not inside its JSON, so they are moved in from the
  // call's raw part.
  found.B = std::move(result.bytes);
  // A reply for another id, or with a type that is not a picture type, is treated as not found.
  if (!error.empty() || !found.OK || found.ID != id || !isPictureType(found.Mime))
    return std::nullopt;
  return StoredPicture{std::move(found.Mime), std::move(found.B)};
}

std::string SiteKeeper::putPicture(const std::string& id, const std::string& mime,
                                   const std::string& bytes) {
  // OK is false on the way out; the parent ignores it when saving.
  return mac_.call("Mac.PutPicture", toJson(SitePicture{id, mime, bytes, false})).error;
}

apps::Movie::Frame siteFrame(RpcClient& mac) {
  RpcResult result = mac.call("Mac.Frame", Json{{"X", false}});
  // A failed call, a reply that doesn't parse, and the parent's own grab error all end up as the
  // frame's error text.
  if (!result.error.empty()) return {"", {}, result.error};
  std::string error;
  SiteFrame frame = siteFrameFrom(result.reply, error);
  if (!error.empty()) return {"", {}, error};
  if (!frame.Err.empty()) return {"", {}, frame.Err};
  return {std::move(frame.PNG), std::move(frame.Pic), ""};
}

}  // namespace fz
