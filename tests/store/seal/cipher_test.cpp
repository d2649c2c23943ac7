// The sealing cipher and its parts against published vectors, Poly1305 against OpenSSL's, and
// the properties the sealed file relies on: a block comes back whole, and a change of one bit
// or of the tweak changes all of it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <string>
#include <vector>

#include "util/json.h"

#include "store/seal/adiantum.h"
#include "store/seal/bytes.h"
#include "store/seal/chacha.h"
#include "store/seal/nh_poly1305.h"
#include "store/seal/poly1305.h"
#include "store/seal/vectors.h"

namespace fz::seal {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(std::string_view text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

Bytes randomBytes(size_t n) {
  Bytes out(n);
  if (n) RAND_bytes(out.data(), static_cast<int>(n));
  return out;
}

TEST(XChaCha12, MatchesThePublishedVectors) {
  int n = 0;
  for (const test::CipherVector& v : test::kXChaCha12Vectors) {
    Bytes key = hex(v.key), iv = hex(v.iv), data = hex(v.plain);
    ASSERT_EQ(iv.size(), 32u);
    // The vectors' 32-byte IV is the 24-byte nonce, then the first block's number.
    xchachaXor(key.data(), iv.data(), le64(iv.data() + 24), 12, data.data(), data.size());
    EXPECT_EQ(data, hex(v.sealed)) << "vector " << n++;
  }
}

TEST(NhPoly1305, MatchesThePublishedVectors) {
  int n = 0;
  for (const test::HashVector& v : test::kNhPoly1305Vectors) {
    Bytes key = hex(v.key), message = hex(v.message);
    ASSERT_EQ(key.size(), kNhPolyKeyBytes);
    uint8_t digest[16];
    NhPoly1305(key.data()).hash(message.data(), message.size(), digest);
    EXPECT_EQ(Bytes(digest, digest + 16), hex(v.digest)) << "vector " << n++;
  }
}

TEST(Adiantum, MatchesThePublishedVectorsBothWays) {
  int n = 0;
  for (const test::CipherVector& v : test::kAdiantumVectors) {
    Bytes key = hex(v.key), tweak = hex(v.iv), data = hex(v.plain);
    Adiantum cipher(std::span<const uint8_t, 32>(key.data(), 32));
    cipher.encrypt(data, tweak);
    EXPECT_EQ(data, hex(v.sealed)) << "vector " << n;
    cipher.decrypt(data, tweak);
    EXPECT_EQ(data, hex(v.plain)) << "vector " << n++;
  }
}

// Without its final addition, Poly1305 under the key (r, 0) is the usual tag, so OpenSSL's
// Poly1305 checks ours on every length, partial last blocks included.
TEST(Poly1305, IsOpenSslsTagWithAZeroPad) {
  for (size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 100, 1024, 4095}) {
    Bytes key = randomBytes(32);
    std::fill(key.begin() + 16, key.end(), 0);
    Bytes message = randomBytes(size);
    uint8_t ours[16];
    Poly1305 poly(key.data());
    poly.update(message.data(), message.size());
    poly.digest(ours);

    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
    ASSERT_NE(mac, nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    uint8_t theirs[16];
    size_t length = 0;
    ASSERT_EQ(EVP_MAC_init(ctx, key.data(), key.size(), nullptr), 1);
    ASSERT_EQ(EVP_MAC_update(ctx, message.data(), message.size()), 1);
    ASSERT_EQ(EVP_MAC_final(ctx, theirs, &length, sizeof theirs), 1);
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    EXPECT_EQ(Bytes(ours, ours + 16), Bytes(theirs, theirs + 16)) << size << " bytes";
  }
}

TEST(Poly1305, SumsWrapAt128Bits) {
  Bytes ones(16, 0xff), one(16, 0), out(16);
  one[0] = 1;
  add128(ones.data(), one.data(), out.data());
  EXPECT_EQ(out, Bytes(16, 0));
  sub128(out.data(), one.data(), out.data());
  EXPECT_EQ(out, ones);
}

// A file block: 4096 bytes under its 8-byte offset.
TEST(Adiantum, AFileBlockComesBackAndEveryChangeSpreadsOverAllOfIt) {
  Bytes key = randomBytes(32);
  Adiantum cipher(std::span<const uint8_t, 32>(key.data(), 32));
  Bytes plain = randomBytes(4096);
  uint8_t tweak[8];
  putLe64(tweak, 4096 * 7);
  Bytes sealed = plain;
  cipher.encrypt(sealed, tweak);
  EXPECT_NE(sealed, plain);
  Bytes back = sealed;
  cipher.decrypt(back, tweak);
  EXPECT_EQ(back, plain);

  // Bytes of two blocks that differ in one place: about half of all bits differ.
  auto differingBits = [](const Bytes& a, const Bytes& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
      n += __builtin_popcount(a[i] ^ b[i]);
    return n;
  };
  Bytes flipped = sealed;
  flipped[100] ^= 1;
  cipher.decrypt(flipped, tweak);
  EXPECT_GT(differingBits(flipped, plain), 4096 * 8 * 4 / 10) << "a bit changed in the bulk";
  flipped = sealed;
  flipped[4095] ^= 0x80;
  cipher.decrypt(flipped, tweak);
  EXPECT_GT(differingBits(flipped, plain), 4096 * 8 * 4 / 10) << "a bit changed in the tail";
  uint8_t otherTweak[8];
  putLe64(otherTweak, 4096 * 8);
  Bytes moved = plain;
  cipher.encrypt(moved, otherTweak);
  EXPECT_GT(differingBits(moved, sealed), 4096 * 8 * 4 / 10) << "the same bytes at another place";
}

// Random blocks under 8-byte tweaks (the file's) and other lengths, from the second
// implementation: ours must seal each the same way and open it again.
TEST(Adiantum, AgreesWithASecondImplementationOnRandomBlocks) {
  struct Shape {
    int size, tweak;
  };
  for (Shape shape :
       {Shape{4096, 8}, Shape{4096, 0}, Shape{16, 8}, Shape{1000, 13}, Shape{4096, 32}}) {
    std::string command = std::string("python3 ") + FZ_ADIANTUM_REFERENCE + " 4 " +
                          std::to_string(shape.size) + " " + std::to_string(shape.tweak);
    FILE* cases = ::popen(command.c_str(), "r");
    ASSERT_NE(cases, nullptr);
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, cases)) > 0;)
      text.append(buffer, n);
    ASSERT_EQ(::pclose(cases), 0) << command;
    int seen = 0;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1, ++seen) {
      Json c = Json::parse(text.substr(start, end - start));
      Bytes key = hex(c["key"].get<std::string>()), tweak = hex(c["tweak"].get<std::string>());
      Bytes data = hex(c["plain"].get<std::string>());
      Adiantum cipher(std::span<const uint8_t, 32>(key.data(), 32));
      cipher.encrypt(data, tweak);
      EXPECT_TRUE(data == hex(c["sealed"].get<std::string>()))
          << shape.size << " bytes, a " << shape.tweak << "-byte tweak";
      cipher.decrypt(data, tweak);
      EXPECT_TRUE(data == hex(c["plain"].get<std::string>()));
    }
    EXPECT_EQ(seen, 4);
  }
}

TEST(Adiantum, RefusesBlocksShorterThanSixteenBytes) {
  Bytes key(32, 7);
  Adiantum cipher(std::span<const uint8_t, 32>(key.data(), 32));
  Bytes shortBlock(15);
  EXPECT_THROW(cipher.encrypt(shortBlock, {}), std::invalid_argument);
}

}  // namespace
}  // namespace fz::seal
