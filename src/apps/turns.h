// Whose turn it is in a turn-based game.
#pragma once

#include <cstdint>
#include <vector>

#include "apps/timer.h"

namespace fz::apps {

// `Turns`: the turn `order` of viewer ids, the index `i` of the current turn (-1 right after
// the current player was removed, so that `Next` lands on who came next), the completed
// passes through the order, and the turn's deadline.
class Turns {
 public:
  // A copy of ids as the order, from its first id, no rounds done.
  void Set(std::vector<int64_t> ids);
  // The id whose turn it is, or 0 when the index is outside the order.
  int64_t Current() const;
  // The next turn: past the end it wraps to the first id and counts a round; then the
  // turn's deadline is d from now.
  void Next(Duration d, TimePoint now);
  int Rounds() const { return rounds_; }
  int Len() const { return int(order_.size()); }
  // Takes the id out of the order. True when it held the current turn.
  bool Remove(int64_t id);

  const std::vector<int64_t>& order() const { return order_; }

  Timer timer;

 private:
  std::vector<int64_t> order_;
  int i_ = 0;
  int rounds_ = 0;
};

}  // namespace fz::apps
