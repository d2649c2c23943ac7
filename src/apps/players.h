// The players of a game, with their scores, in the order they joined.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/room.h"
#include "util/json.h"

namespace fz::apps {

// `apps::Player`: one participant of a game.
struct Player {
  int64_t ID = 0;     // the guest's viewer id
  std::string Name;   // the guest's chat name when they last acted
  int64_t Score = 0;  // points in the current game; may go below 0
};

// {"id", "name", "score"}.
Json toJson(const Player& player);
// The players as a JSON list, in the given order.
Json toJson(const std::vector<Player>& players);

// `Players`: nobody is in twice. A player found by `Add` or `Get` stays where it is until
// it is removed.
class Players {
 public:
  // Nothing when the viewer has no name; when already in, only the name is refreshed;
  // otherwise a new player with score 0 joins at the end.
  Player* Add(const Viewer& viewer);
  Player* Get(int64_t id) const;
  bool Has(int64_t id) const { return Get(id) != nullptr; }
  // The players in join order.
  std::vector<Player*> List() const;
  int Len() const { return int(list_.size()); }
  std::vector<int64_t> IDs() const;
  // True when a player was removed.
  bool Remove(int64_t id);
  // The player's name, or "?" when the id is not a player.
  std::string Name(int64_t id) const;
  // A copy of the players by score, highest first; equal scores keep join order. Views send
  // it as "board" ("players" in a lobby).
  std::vector<Player> Board() const;

 private:
  std::vector<std::unique_ptr<Player>> list_;
};

}  // namespace fz::apps
