// Poly1305 as a hash, without the final key addition: the message's polynomial at the
// clamped point r, modulo 2^130 - 5, given as its low 128 bits. Adiantum adds two of these
// modulo 2^128; with the addition of s it would be the usual Poly1305 tag.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fz::seal {

class Poly1305 {
 public:
  static constexpr size_t kBlock = 16;

  // `r` is the 16-byte point, clamped here.
  explicit Poly1305(const uint8_t r[16]);
  ~Poly1305();

  // Full 16-byte blocks, each with the 2^128 bit added, as Poly1305 takes whole blocks.
  void blocks(const uint8_t* data, size_t count);
  // Any bytes: whole blocks as above, then a last partial block padded with a one byte and
  // zeros and without the 2^128 bit. Once a partial block was taken, nothing more may follow.
  void update(const uint8_t* data, size_t size);
  // The low 128 bits of the fully reduced sum, little-endian; leaves the hash as it was.
  void digest(uint8_t out[16]) const;

 private:
  void block(const uint8_t* m, uint64_t high);

  uint64_t r_[3];
  uint64_t h_[3] = {0, 0, 0};
};

// Adds two 128-bit little-endian numbers modulo 2^128: out = a + b (out may be a or b).
void add128(const uint8_t a[16], const uint8_t b[16], uint8_t out[16]);
// out = a - b modulo 2^128.
void sub128(const uint8_t a[16], const uint8_t b[16], uint8_t out[16]);

}  // namespace fz::seal
