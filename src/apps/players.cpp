/*
 * Keeps a game's players in join order as owned pointers, so a `Player*` from `Add` or `Get` stays
 * valid while others join or leave. Lookups scan the list by viewer id. `Board` ranks copies, so
 * the stored order never changes.
 */
#include "apps/players.h"

#include <algorithm>

namespace fz::apps {

Json toJson(const Player& player) {
  return Json{{"id", player.ID}, {"name", player.Name}, {"score", player.Score}};
}

Json toJson(const std::vector<Player>& players) {
  Json list = Json::array();
  for (const Player& p : players)
    list.push_back(toJson(p));
  return list;
}

// A nameless viewer is refused before the id lookup. An existing player then keeps their old name
// and gets nothing back.
Player* Players::Add(const Viewer& viewer) {
  if (viewer.name.empty()) return nullptr;
  if (Player* known = Get(viewer.id)) {
    known->Name = viewer.name;
    return known;
  }
  // The new player is heap-allocated, so growing `list_` never moves it.
  list_.push_back(std::make_unique<Player>(Player{viewer.id, viewer.name, 0}));
  return list_.back().get();
}

Player* Players::Get(int64_t id) const {
  for (const auto& p : list_)
    if (p->ID == id) return p.get();
  return nullptr;
}

std::vector<Player*> Players::List() const {
  std::vector<Player*> list;
  for (const auto& p : list_)
    list.push_back(p.get());
  return list;
}

std::vector<int64_t> Players::IDs() const {
  std::vector<int64_t> ids;
  for (const auto& p : list_)
    ids.push_back(p->ID);
  return ids;
}

// The player is destroyed here, and any pointer to it from `Add`, `Get` or `List` dangles
// afterwards.
bool Players::Remove(int64_t id) {
  auto at = std::find_if(list_.begin(), list_.end(), [&](const auto& p) { return p->ID == id; });
  if (at == list_.end()) return false;
  list_.erase(at);
  return true;
}

std::string Players::Name(int64_t id) const {
  const Player* p = Get(id);
  return p ? p->Name : "?";
}

std::vector<Player> Players::Board() const {
  std::vector<Player> board;
  for (const auto& p : list_)
    board.push_back(*p);
  // `stable_sort` keeps join order among equal scores: A, B and C joined with 3, 5 and 3 rank as
  // B, A, C.
  std::stable_sort(board.begin(), board.end(),
                   [](const Player& a, const Player& b) { return a.Score > b.Score; });
  return board;
}

}  // namespace fz::apps
