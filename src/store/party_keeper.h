// The party file as the picture keeper, in the process that holds the party.
#pragma once

#include <memory>

#include "store/pictures.h"

namespace fz {

class Party;

class PartyKeeper : public PictureKeeper {
 public:
  explicit PartyKeeper(std::shared_ptr<Party> party);

  std::optional<StoredPicture> picture(const std::string& id) override;
  std::string putPicture(const std::string& id, const std::string& mime,
                         const std::string& bytes) override;

 private:
  std::shared_ptr<Party> party_;
};

}  // namespace fz
