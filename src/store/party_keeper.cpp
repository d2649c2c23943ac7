/*
 * Adapts a shared Party to the PictureKeeper interface by forwarding picture reads and writes,
 * repackaging the Party's media-type-and-bytes pair into a StoredPicture on the way out.
 */
#include "store/party_keeper.h"

#include "store/party.h"

namespace fz {

PartyKeeper::PartyKeeper(std::shared_ptr<Party> party) : party_(std::move(party)) {}

std::optional<StoredPicture> PartyKeeper::picture(const std::string& id) {
  auto found = party_->picture(id);
  if (!found) return std::nullopt;
  return StoredPicture{std::move(found->first), std::move(found->second)};
}

std::string PartyKeeper::putPicture(const std::string& id, const std::string& mime,
                                    const std::string& bytes) {
  return party_->putPicture(id, mime, bytes);
}

}  // namespace fz
