/*
 * Implements ChaCha with a caller-chosen round count, plus HChaCha and XChaCha. xchachaXor derives
 * a subkey with hchacha from the first 16 nonce bytes and keeps the 64-bit block counter in state
 * words 12 and 13. It XORs the stream in 256-byte steps of four vector lanes, then finishes with
 * single 64-byte blocks. Every buffer that held key material is wiped before return.
 */
#include "store/seal/chacha.h"

#include <openssl/crypto.h>

#include <cstring>

#include "store/seal/bytes.h"

namespace fz::seal {
namespace {

constexpr uint32_t kSigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

// Works on single words and on vectors of four (four blocks at once, one in each lane).
template <typename Word>
[[gnu::always_inline]] inline Word rotl(Word v, int n) {
  // n is only ever 7, 8, 12 or 16 here, so neither shift reaches the full 32 bits.
  return (v << n) | (v >> (32 - n));
}

template <typename Word>
[[gnu::always_inline]] inline void quarter(Word& a, Word& b, Word& c, Word& d) {
  a += b;
  d = rotl(d ^ a, 16);
  c += d;
  b = rotl(b ^ c, 12);
  a += b;
  d = rotl(d ^ a, 8);
  c += d;
  b = rotl(b ^ c, 7);
}

// `rounds` rounds (two per pass: columns, then diagonals) over the state, in place.
template <typename Word>
void permute(Word x[16], int rounds) {
  // i counts rounds, not passes: 12 rounds make six passes, each one column round and one diagonal
  // round.
  for (int i = 0; i < rounds; i += 2) {
    quarter(x[0], x[4], x[8], x[12]);
    quarter(x[1], x[5], x[9], x[13]);
    quarter(x[2], x[6], x[10], x[14]);
    quarter(x[3], x[7], x[11], x[15]);
    quarter(x[0], x[5], x[10], x[15]);
    quarter(x[1], x[6], x[11], x[12]);
    quarter(x[2], x[7], x[8], x[13]);
    quarter(x[3], x[4], x[9], x[14]);
  }
}

using Lanes = uint32_t __attribute__((vector_size(16)));

// Four key-stream blocks from `counter` on: 256 bytes.
void fourBlocks(const uint32_t state[16], uint64_t counter, int rounds, uint8_t out[256]) {
  Lanes start[16], x[16];
  for (int i = 0; i < 16; ++i)
    start[i] = Lanes{state[i], state[i], state[i], state[i]};
  for (uint32_t lane = 0; lane < 4; ++lane) {
    // The lanes take counter through counter + 3. Splitting each value into low and high words
    // lets the count carry past 2^32.
    start[12][lane] = static_cast<uint32_t>(counter + lane);
    start[13][lane] = static_cast<uint32_t>((counter + lane) >> 32);
  }
  for (int i = 0; i < 16; ++i)
    x[i] = start[i];
  permute(x, rounds);
  for (int i = 0; i < 16; ++i)
    x[i] += start[i];
  // Each lane becomes one consecutive 64-byte block of out, lane 0 first, matching the counter
  // order.
  for (int lane = 0; lane < 4; ++lane)
    for (int i = 0; i < 16; ++i)
      putLe32(out + 64 * lane + 4 * i, x[i][lane]);
  OPENSSL_cleanse(x, sizeof x);
  OPENSSL_cleanse(start, sizeof start);
}

void xorInto(uint8_t* data, const uint8_t* stream, size_t n) {
  size_t i = 0;
  // Works eight bytes at a time through memcpy, so neither pointer needs to be aligned; any tail
  // is finished byte by byte.
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, data + i, 8);
    std::memcpy(&b, stream + i, 8);
    a ^= b;
    std::memcpy(data + i, &a, 8);
  }
  for (; i < n; ++i)
    data[i] ^= stream[i];
}

void setUp(uint32_t state[16], const uint8_t key[kChaChaKeyBytes]) {
  std::memcpy(state, kSigma, sizeof kSigma);
  for (int i = 0; i < 8; ++i)
    state[4 + i] = le32(key + 4 * i);
}

}  // namespace

void hchacha(const uint8_t key[kChaChaKeyBytes], const uint8_t nonce[16], int rounds,
             uint8_t subkey[kChaChaKeyBytes]) {
  uint32_t x[16];
  setUp(x, key);
  for (int i = 0; i < 4; ++i)
    x[12 + i] = le32(nonce + 4 * i);
  permute(x, rounds);
  for (int i = 0; i < 4; ++i) {
    putLe32(subkey + 4 * i, x[i]);
    putLe32(subkey + 16 + 4 * i, x[12 + i]);
  }
  OPENSSL_cleanse(x, sizeof x);
}

void xchachaXor(const uint8_t key[kChaChaKeyBytes], const uint8_t nonce[kXChaChaNonceBytes],
                uint64_t counter, int rounds, uint8_t* data, size_t size) {
  uint8_t subkey[kChaChaKeyBytes];
  hchacha(key, nonce, rounds, subkey);
  uint32_t state[16];
  setUp(state, subkey);
  // Nonce bytes 16 to 23 fill the last two state words; words 12 and 13 hold the counter and are
  // set per block.
  state[14] = le32(nonce + 16);
  state[15] = le32(nonce + 20);
  uint32_t x[16];
  uint8_t stream[256];
  while (size >= 256) {
    fourBlocks(state, counter, rounds, stream);
    xorInto(data, stream, 256);
    data += 256;
    size -= 256;
    counter += 4;
  }
  while (size > 0) {
    state[12] = static_cast<uint32_t>(counter);
    state[13] = static_cast<uint32_t>(counter >> 32);
    std::memcpy(x, state, sizeof x);
    permute(x, rounds);
    for (int i = 0; i < 16; ++i)
      putLe32(stream + 4 * i, x[i] + state[i]);
    // Only the final block can be partial: 300 bytes go as one 256-byte step, then one 44-byte
    // piece.
    size_t n = size < 64 ? size : 64;
    xorInto(data, stream, n);
    data += n;
    size -= n;
    ++counter;
  }
  OPENSSL_cleanse(subkey, sizeof subkey);
  OPENSSL_cleanse(state, sizeof state);
  OPENSSL_cleanse(x, sizeof x);
  OPENSSL_cleanse(stream, sizeof stream);
}

}  // namespace fz::seal
