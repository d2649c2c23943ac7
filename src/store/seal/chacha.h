// The ChaCha stream cipher with a chosen number of rounds, its HChaCha key derivation and the
// XChaCha construction on top (a 24-byte nonce): what the sealed party file's cipher needs, in
// the rounds it uses (12). OpenSSL offers only ChaCha20 with a 12-byte nonce.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fz::seal {

inline constexpr size_t kChaChaKeyBytes = 32;
inline constexpr size_t kXChaChaNonceBytes = 24;

// HChaCha: the key and the first 16 bytes of a nonce, permuted without the final addition,
// give a 32-byte subkey.
void hchacha(const uint8_t key[kChaChaKeyBytes], const uint8_t nonce[16], int rounds,
             uint8_t subkey[kChaChaKeyBytes]);

// XORs `size` bytes at `data` with the XChaCha key stream of `key` and `nonce`, starting at
// 64-byte block `counter`.
void xchachaXor(const uint8_t key[kChaChaKeyBytes], const uint8_t nonce[kXChaChaNonceBytes],
                uint64_t counter, int rounds, uint8_t* data, size_t size);

}  // namespace fz::seal
