/*
 * Evaluates the Poly1305 polynomial over 16-byte blocks with a 130-bit accumulator kept in three
 * 64-bit limbs, multiplying by the clamped point after each block and reducing modulo 2^130 - 5
 * through 128-bit products. blocks and update both go through block, which keeps h only partly
 * carried; digest carries and reduces a copy, so it may be called at any point. add128 and sub128
 * combine such results modulo 2^128.
 */
#include "store/seal/poly1305.h"

#include <openssl/crypto.h>

#include "store/seal/bytes.h"

namespace fz::seal {
namespace {

using u128 = unsigned __int128;
constexpr uint64_t kMask44 = (uint64_t(1) << 44) - 1;
constexpr uint64_t kMask42 = (uint64_t(1) << 42) - 1;

}  // namespace

// The accumulator and r are held in limbs of 44, 44 and 42 bits.
Poly1305::Poly1305(const uint8_t r[16]) {
  // The standard Poly1305 clamp of r, done before r is split into limbs.
  uint64_t t0 = le64(r) & 0x0ffffffc0fffffffULL;
  uint64_t t1 = le64(r + 8) & 0x0ffffffc0ffffffcULL;
  r_[0] = t0 & kMask44;
  r_[1] = ((t0 >> 44) | (t1 << 20)) & kMask44;
  r_[2] = (t1 >> 24) & kMask42;
}

Poly1305::~Poly1305() {
  OPENSSL_cleanse(r_, sizeof r_);
  OPENSSL_cleanse(h_, sizeof h_);
}

void Poly1305::block(const uint8_t* m, uint64_t high) {
  uint64_t t0 = le64(m);
  uint64_t t1 = le64(m + 8);
  uint64_t h0 = h_[0] + (t0 & kMask44);
  uint64_t h1 = h_[1] + (((t0 >> 44) | (t1 << 20)) & kMask44);
  // high << 40 lands at bit 88 + 40 = 128, the bit a full block carries; update passes 0 because
  // its padding byte takes that role.
  uint64_t h2 = h_[2] + (((t1 >> 24) & kMask42) | (high << 40));
  const uint64_t r0 = r_[0], r1 = r_[1], r2 = r_[2];
  // 2^130 = 5 modulo p, and the limbs put r1 * 2^44 * 2^88 at 2^132: 4 * 5 = 20.
  const uint64_t s1 = r1 * 20, s2 = r2 * 20;
  // Each product is below 2^64 * 2^49, so the three sums fit 128 bits.
  u128 d0 = u128(h0) * r0 + u128(h1) * s2 + u128(h2) * s1;
  u128 d1 = u128(h0) * r1 + u128(h1) * r0 + u128(h2) * s2;
  u128 d2 = u128(h0) * r2 + u128(h1) * r1 + u128(h2) * r0;
  // Carries d0 into d1 and d1 into d2; the carry out of bit 130 re-enters limb 0 times 5, since
  // 2^130 is 5 modulo p.
  uint64_t c = uint64_t(d0 >> 44);
  h0 = uint64_t(d0) & kMask44;
  d1 += c;
  c = uint64_t(d1 >> 44);
  h1 = uint64_t(d1) & kMask44;
  d2 += c;
  c = uint64_t(d2 >> 42);
  h2 = uint64_t(d2) & kMask42;
  h0 += c * 5;
  c = h0 >> 44;
  h0 &= kMask44;
  h1 += c;
  h_[0] = h0;
  h_[1] = h1;
  h_[2] = h2;
}

void Poly1305::blocks(const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i)
    block(data + kBlock * i, 1);
}

void Poly1305::update(const uint8_t* data, size_t size) {
  blocks(data, size / kBlock);
  size_t rest = size % kBlock;
  if (rest == 0) return;
  uint8_t last[kBlock] = {};
  for (size_t i = 0; i < rest; ++i)
    last[i] = data[size - rest + i];
  last[rest] = 1;
  block(last, 0);
}

void Poly1305::digest(uint8_t out[16]) const {
  uint64_t h0 = h_[0], h1 = h_[1], h2 = h_[2];
  // Carry fully, then take h - p when h >= p.
  uint64_t c = h1 >> 44;
  h1 &= kMask44;
  h2 += c;
  c = h2 >> 42;
  h2 &= kMask42;
  h0 += c * 5;
  c = h0 >> 44;
  h0 &= kMask44;
  h1 += c;
  c = h1 >> 44;
  h1 &= kMask44;
  h2 += c;
  c = h2 >> 42;
  h2 &= kMask42;
  h0 += c * 5;
  c = h0 >> 44;
  h0 &= kMask44;
  h1 += c;
  // g = h + 5 - 2^130 = h - p; when h < p the subtraction in g2 borrows, bit 63 is set and takeG
  // is zero, so h is kept.
  uint64_t g0 = h0 + 5;
  c = g0 >> 44;
  g0 &= kMask44;
  uint64_t g1 = h1 + c;
  c = g1 >> 44;
  g1 &= kMask44;
  uint64_t g2 = h2 + c - (uint64_t(1) << 42);
  uint64_t takeG = (g2 >> 63) - 1;  // all ones when h + 5 reached 2^130
  h0 = (h0 & ~takeG) | (g0 & takeG);
  h1 = (h1 & ~takeG) | (g1 & takeG);
  h2 = (h2 & ~takeG) | (g2 & takeG);
  // Limbs join at bits 0, 44 and 88: the low word holds h0 and the low 20 bits of h1; bits at 128
  // and up fall away.
  putLe64(out, h0 | (h1 << 44));
  putLe64(out + 8, (h1 >> 20) | (h2 << 24));
}

void add128(const uint8_t a[16], const uint8_t b[16], uint8_t out[16]) {
  u128 x = u128(le64(a)) | u128(le64(a + 8)) << 64;
  u128 y = u128(le64(b)) | u128(le64(b + 8)) << 64;
  // Wraps on overflow: all ones plus one gives zero.
  u128 z = x + y;
  putLe64(out, uint64_t(z));
  putLe64(out + 8, uint64_t(z >> 64));
}

void sub128(const uint8_t a[16], const uint8_t b[16], uint8_t out[16]) {
  u128 x = u128(le64(a)) | u128(le64(a + 8)) << 64;
  u128 y = u128(le64(b)) | u128(le64(b + 8)) << 64;
  // Wraps too: 0 - 1 gives all ones.
  u128 z = x - y;
  putLe64(out, uint64_t(z));
  putLe64(out + 8, uint64_t(z >> 64));
}

}  // namespace fz::seal
