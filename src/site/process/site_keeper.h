// The site process's picture keeper: the parent's party file, reached by "Mac." calls.
#pragma once

#include "apps/movie.h"
#include "site/process/rpc.h"
#include "store/pictures.h"

namespace fz {

class SiteKeeper : public PictureKeeper {
 public:
  // `mac` belongs to the site's side, which outlives the web service that holds this keeper.
  explicit SiteKeeper(RpcClient& mac);

  // "Mac.Picture"; a failed call reads as not found.
  std::optional<StoredPicture> picture(const std::string& id) override;
  // "Mac.PutPicture"; the call's error.
  std::string putPicture(const std::string& id, const std::string& mime,
                         const std::string& bytes) override;

 private:
  RpcClient& mac_;
};

// "Mac.Frame": the parent's grab, with its error text as the error.
apps::Movie::Frame siteFrame(RpcClient& mac);

}  // namespace fz
