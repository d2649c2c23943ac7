/*
 * Puts the party file behind the activities' Shelf. Every call is refused before the party is
 * touched when there is no party or apps::isKeptName rejects the name, and a save is also refused
 * when its value exceeds kMaxKeptBytes.
 */
#include "store/party_shelf.h"

#include "apps/registry.h"
#include "store/party.h"

namespace fz {

PartyShelf::PartyShelf(std::shared_ptr<Party> party) : party_(std::move(party)) {}

std::optional<std::string> PartyShelf::Load(const std::string& name) {
  if (!party_ || !apps::isKeptName(name)) return std::nullopt;
  return party_->Load(name);
}

std::string PartyShelf::Save(const std::string& name, const std::string& bytes) {
  if (!party_ || !apps::isKeptName(name) || bytes.size() > kMaxKeptBytes) return "not kept";
  return party_->Save(name, bytes);
}

}  // namespace fz
