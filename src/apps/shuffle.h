// Shuffles and random picks of the games, all drawn from the room's generator (`Rand` of the
// `Room`), so that one seed replays a room's every draw.
#pragma once

#include <cstdint>
#include <iterator>
#include <utility>

#include "apps/pcg.h"

namespace fz::apps {

// `Shuffle`: a uniform random permutation of the list in place (Fisher and Yates), for
// bags, decks, turn orders and answer lists.
template <class List>
void Shuffle(List& list, Pcg& rand) {
  auto first = std::begin(list);
  auto n = uint32_t(std::distance(first, std::end(list)));
  for (uint32_t i = n; i > 1; --i) {
    uint32_t j = rand.below(i);
    if (j != i - 1) std::iter_swap(std::next(first, i - 1), std::next(first, j));
  }
}

// One element picked uniformly; the list must not be empty.
template <class List>
decltype(auto) Pick(List& list, Pcg& rand) {
  auto n = uint32_t(std::distance(std::begin(list), std::end(list)));
  return *std::next(std::begin(list), rand.below(n));
}

}  // namespace fz::apps
