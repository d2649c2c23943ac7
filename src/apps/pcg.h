// The per-room random generator: PCG32 (XSH RR output over a 64-bit LCG state), seeded with
// two 64-bit values. A UniformRandomBitGenerator, so it serves std::shuffle and the
// standard distributions.
#pragma once

#include <cstdint>
#include <limits>

namespace fz::apps {

class Pcg {
 public:
  using result_type = uint32_t;

  Pcg(uint64_t seed, uint64_t stream);
  // Seeded from the process's cryptographic random source.
  static Pcg fresh();

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<uint32_t>::max(); }
  result_type operator()();

  // A uniform fraction in [0, 1).
  double fraction();
  // A uniform whole number in [0, n); 0 when n is 0.
  uint32_t below(uint32_t n);

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 1;
};

}  // namespace fz::apps
