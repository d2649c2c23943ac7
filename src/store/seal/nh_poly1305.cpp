/*
 * Hashes a byte string by compressing each 1024-byte chunk with NH into 32 bytes and feeding
 * those, as two 16-byte blocks, to a Poly1305 hash keyed by the first 16 key bytes. The NH key
 * words are decoded once at construction, reused for every chunk and wiped with the point on
 * destruction.
 */
#include "store/seal/nh_poly1305.h"

#include <openssl/crypto.h>

#include <cstring>

#include "store/seal/bytes.h"
#include "store/seal/poly1305.h"

namespace fz::seal {

void nh(const uint32_t* key, const uint8_t* message, size_t size, uint8_t out[32]) {
  uint64_t sums[4] = {0, 0, 0, 0};
  // Each unit moves the key window by four words, so pass p reads p units further on; a full chunk
  // needs 256 + 12 = 268 words.
  for (size_t at = 0; at < size; at += kNhUnit, key += kNhUnit / 4) {
    const uint32_t m0 = le32(message + at), m1 = le32(message + at + 4);
    const uint32_t m2 = le32(message + at + 8), m3 = le32(message + at + 12);
    for (int pass = 0; pass < 4; ++pass) {
      const uint32_t* k = key + 4 * pass;
      sums[pass] += uint64_t(uint32_t(m0 + k[0])) * uint32_t(m2 + k[2]);
      sums[pass] += uint64_t(uint32_t(m1 + k[1])) * uint32_t(m3 + k[3]);
    }
  }
  for (int pass = 0; pass < 4; ++pass)
    putLe64(out + 8 * pass, sums[pass]);
}

NhPoly1305::NhPoly1305(const uint8_t key[kNhPolyKeyBytes]) {
  std::memcpy(point_, key, sizeof point_);
  for (size_t i = 0; i < kNhKeyBytes / 4; ++i)
    nhKey_[i] = le32(key + 16 + 4 * i);
}

NhPoly1305::~NhPoly1305() {
  OPENSSL_cleanse(point_, sizeof point_);
  OPENSSL_cleanse(nhKey_, sizeof nhKey_);
}

void NhPoly1305::hash(const uint8_t* message, size_t size, uint8_t out[16]) const {
  Poly1305 poly(point_);
  uint8_t compressed[32];
  while (size >= kNhChunk) {
    nh(nhKey_, message, kNhChunk, compressed);
    poly.blocks(compressed, 2);
    message += kNhChunk;
    size -= kNhChunk;
  }
  if (size > 0) {
    uint8_t last[kNhChunk] = {};
    std::memcpy(last, message, size);
    // Example: 20 leftover bytes pad to 32, so NH sees two units with 12 zero bytes; an empty
    // message takes no chunk and digests zero.
    size_t padded = (size + kNhUnit - 1) / kNhUnit * kNhUnit;
    nh(nhKey_, last, padded, compressed);
    poly.blocks(compressed, 2);
    OPENSSL_cleanse(last, padded);
  }
  poly.digest(out);
  OPENSSL_cleanse(compressed, sizeof compressed);
}

}  // namespace fz::seal
