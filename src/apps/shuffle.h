// Shuffles and random picks of the games, all drawn from the room's generator, so that one
// seed replays a room's every draw.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <utility>

namespace fz::apps {

// 64 random bits from a generator of 32 or 64 bits.
template <std::uniform_random_bit_generator Rng>
uint64_t draw64(Rng& rng) {
  using Bits = typename Rng::result_type;
  static_assert(Rng::min() == 0, "the generator must start at 0");
  if constexpr (Rng::max() == std::numeric_limits<uint64_t>::max()) {
    return uint64_t(rng());
  } else {
    static_assert(Rng::max() == std::numeric_limits<uint32_t>::max(),
                  "the generator must give 32 or 64 bits");
    uint64_t high = uint64_t(Bits(rng()));
    return high << 32 | uint64_t(Bits(rng()));
  }
}

// A uniform whole number below n; 0 when n is 0. Draws that would favour small numbers are
// thrown away and drawn again.
template <std::uniform_random_bit_generator Rng>
uint64_t Below(uint64_t n, Rng& rng) {
  if (n <= 1) return 0;
  uint64_t unfair = (0 - n) % n;  // 2^64 mod n: the draws below it are refused
  while (true) {
    uint64_t r = draw64(rng);
    if (r >= unfair) return r % n;
  }
}

// `Shuffle`: a uniform random permutation of the list in place (Fisher and Yates), for
// bags, decks, turn orders and answer lists.
template <class List, std::uniform_random_bit_generator Rng>
void Shuffle(List& list, Rng& rng) {
  auto first = std::begin(list);
  auto n = uint64_t(std::distance(first, std::end(list)));
  for (uint64_t i = n; i > 1; --i) {
    uint64_t j = Below(i, rng);
    if (j != i - 1) std::iter_swap(std::next(first, i - 1), std::next(first, j));
  }
}

// One element picked uniformly; the list must not be empty.
template <class List, std::uniform_random_bit_generator Rng>
decltype(auto) Pick(List& list, Rng& rng) {
  auto n = uint64_t(std::distance(std::begin(list), std::end(list)));
  return *std::next(std::begin(list), Below(n, rng));
}

}  // namespace fz::apps
