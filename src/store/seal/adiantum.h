// Adiantum: a tweakable, length-preserving cipher for blocks of 16 bytes or more, built from
// XChaCha12, AES-256, NH and Poly1305. The last 16 bytes go through AES, the rest through the
// stream cipher with a nonce made from the AES result, and a hash of the tweak and the rest
// binds the two, so a change of one bit anywhere changes the whole block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "store/seal/nh_poly1305.h"
#include "store/seal/poly1305.h"

namespace fz::seal {

class Adiantum {
 public:
  static constexpr size_t kKeyBytes = 32;
  static constexpr size_t kMinBytes = 16;

  // Derives the cipher's subkeys from the 32-byte key. Not for use from two threads at once.
  explicit Adiantum(std::span<const uint8_t, kKeyBytes> key);
  ~Adiantum();
  Adiantum(const Adiantum&) = delete;
  Adiantum& operator=(const Adiantum&) = delete;

  // Enciphers or deciphers `data` (at least 16 bytes) in place under `tweak` (any length).
  void encrypt(std::span<uint8_t> data, std::span<const uint8_t> tweak);
  void decrypt(std::span<uint8_t> data, std::span<const uint8_t> tweak);

 private:
  struct Aes;
  // The hash of the tweak and the bulk (all but the last 16 bytes).
  void hash(std::span<const uint8_t> tweak, const uint8_t* bulk, size_t size,
            uint8_t out[16]) const;
  void stream(const uint8_t middle[16], uint8_t* bulk, size_t size) const;

  uint8_t key_[kKeyBytes];
  uint8_t tweakPoint_[16];
  std::unique_ptr<NhPoly1305> bulkHash_;
  std::unique_ptr<Aes> aes_;
};

}  // namespace fz::seal
