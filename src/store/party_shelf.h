// The party file as the activities' shelf, in the process that holds the party.
#pragma once

#include <memory>

#include "apps/movie.h"

namespace fz {

class Party;

class PartyShelf : public apps::Shelf {
 public:
  explicit PartyShelf(std::shared_ptr<Party> party);

  // Nothing for names that are no activity kind's (nor "reel").
  std::optional<std::string> Load(const std::string& name) override;
  // Refuses other names and values over 64 MiB with "not kept".
  std::string Save(const std::string& name, const std::string& bytes) override;

 private:
  std::shared_ptr<Party> party_;
};

}  // namespace fz
