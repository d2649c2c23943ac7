/*
 * Moves through a turn order: Next wraps and counts rounds, and Remove keeps the index just before
 * whoever follows a removed current player.
 */
#include "apps/turns.h"

#include <algorithm>

namespace fz::apps {

void Turns::Set(std::vector<int64_t> ids) {
  order_ = std::move(ids);
  i_ = 0;
  rounds_ = 0;
}

int64_t Turns::Current() const {
  if (i_ < 0 || i_ >= Len()) return 0;
  return order_[size_t(i_)];
}

void Turns::Next(Duration d, TimePoint now) {
  ++i_;
  if (i_ >= Len()) {
    i_ = 0;
    ++rounds_;
  }
  timer.Set(d, now);
}

bool Turns::Remove(int64_t id) {
  auto at = std::find(order_.begin(), order_.end(), id);
  if (at == order_.end()) return false;
  int index = int(at - order_.begin());
  bool current = index == i_;
  order_.erase(at);
  // With order a, b, c and b current at 1, removing b leaves 0 so Next lands on c, and removing a
  // also leaves 0, which is still b.
  if (index <= i_) --i_;
  return current;
}

}  // namespace fz::apps
