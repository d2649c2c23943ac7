// NHPoly1305: the message cut into 1024-byte chunks, each compressed by NH (four passes of
// 32-bit multiply-add over 16-byte units) into 32 bytes, and those fed to Poly1305 (as a hash:
// no final key addition). The last chunk is padded with zeros to a whole unit. This is the
// fast bulk hash of Adiantum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fz::seal {

inline constexpr size_t kNhChunk = 1024;
inline constexpr size_t kNhUnit = 16;
// The NH key covers one chunk and three more units for the passes' offsets.
inline constexpr size_t kNhKeyBytes = kNhChunk + 3 * kNhUnit;
// The Poly1305 point first, then the NH key.
inline constexpr size_t kNhPolyKeyBytes = 16 + kNhKeyBytes;

// NH of one chunk of `size` bytes (a multiple of 16, at most 1024) under `key` (268 words).
void nh(const uint32_t* key, const uint8_t* message, size_t size, uint8_t out[32]);

class NhPoly1305 {
 public:
  // From a 1088-byte key.
  explicit NhPoly1305(const uint8_t key[kNhPolyKeyBytes]);
  ~NhPoly1305();

  // The hash of `size` bytes at `message`.
  void hash(const uint8_t* message, size_t size, uint8_t out[16]) const;

 private:
  uint8_t point_[16];
  uint32_t nhKey_[kNhKeyBytes / 4];
};

}  // namespace fz::seal
