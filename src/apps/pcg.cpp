/*
 * Implements the PCG32 generator. Each call advances a 64-bit linear congruential state and
 * permutes the old state into 32 output bits, and `fraction` and `below` build their results from
 * those calls.
 */
#include "apps/pcg.h"

#include <cstring>

#include "util/random.h"

namespace fz::apps {

// `inc_` must be odd, so the stream is shifted up with its low bit set. Stepping once before and
// once after adding the seed mixes the seed into the state.
Pcg::Pcg(uint64_t seed, uint64_t stream) : state_(0), inc_((stream << 1) | 1) {
  (*this)();
  state_ += seed;
  (*this)();
}

Pcg Pcg::fresh() {
  std::string bytes = randomBytes(16);
  uint64_t seed, stream;
  std::memcpy(&seed, bytes.data(), 8);
  std::memcpy(&stream, bytes.data() + 8, 8);
  return Pcg(seed, stream);
}

Pcg::result_type Pcg::operator()() {
  uint64_t old = state_;
  // The output below is computed from `old`, the state before this step.
  state_ = old * 6364136223846793005ULL + inc_;
  auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<uint32_t>(old >> 59u);
  // The top five bits choose a rotation of 0 to 31. Masking with 31 makes the left shift 0 instead
  // of 32 when `rot` is 0.
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

double Pcg::fraction() {
  // The first draw fills bits 21 to 52, and the top 21 bits of the second fill bits 0 to 20.
  // Dividing by 2^53 keeps the result below 1.
  uint64_t bits = (uint64_t{(*this)()} << 21) ^ ((*this)() >> 11);  // 53 bits
  return static_cast<double>(bits & ((uint64_t{1} << 53) - 1)) /
         static_cast<double>(uint64_t{1} << 53);
}

uint32_t Pcg::below(uint32_t n) {
  if (n == 0) return 0;
  // Lemire's nearly divisionless method, without bias.
  uint64_t product = uint64_t{(*this)()} * n;
  auto low = static_cast<uint32_t>(product);
  if (low < n) {
    // Unsigned `-n % n` equals 2^32 mod n, the count of low values that would bias the result. For
    // n = 3 it is 1, so only a low part of 0 draws again.
    uint32_t threshold = -n % n;
    while (low < threshold) {
      product = uint64_t{(*this)()} * n;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<uint32_t>(product >> 32);
}

}  // namespace fz::apps
