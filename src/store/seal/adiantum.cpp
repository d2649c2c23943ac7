/*
 * Builds Adiantum on OpenSSL's AES-256 and local XChaCha12, NH and Poly1305 code. The constructor
 * derives every subkey once from the key's own stream. encrypt and decrypt then run mirrored hash,
 * AES, stream and hash steps over the bulk and its final 16 bytes.
 */
#include "store/seal/adiantum.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "store/seal/bytes.h"
#include "store/seal/chacha.h"

namespace fz::seal {
namespace {

constexpr int kRounds = 12;
constexpr size_t kAesKeyBytes = 32;

}  // namespace

// AES-256 on single blocks, one context each way, keyed once.
struct Adiantum::Aes {
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();

  explicit Aes(const uint8_t key[kAesKeyBytes]) {
    if (!enc || !dec || EVP_EncryptInit_ex(enc, EVP_aes_256_ecb(), nullptr, key, nullptr) != 1 ||
        EVP_DecryptInit_ex(dec, EVP_aes_256_ecb(), nullptr, key, nullptr) != 1)
      throw std::runtime_error("no AES-256");
    // With padding off, each 16-byte update yields exactly 16 bytes and leaves no buffered
    // remainder.
    EVP_CIPHER_CTX_set_padding(enc, 0);
    EVP_CIPHER_CTX_set_padding(dec, 0);
  }
  ~Aes() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
  static void run(EVP_CIPHER_CTX* ctx, uint8_t block[16]) {
    int n = 0;
    // Works in place through a context keyed in the constructor; ECB without padding carries no
    // state from one block to the next.
    EVP_CipherUpdate(ctx, block, &n, block, 16);
  }
};

Adiantum::Adiantum(std::span<const uint8_t, kKeyBytes> key) {
  std::memcpy(key_, key.data(), kKeyBytes);
  // The subkeys are the key's XChaCha12 stream under the nonce 1, 0, 0, ...
  std::vector<uint8_t> derived(kAesKeyBytes + 16 + kNhPolyKeyBytes, 0);
  // Only the first byte is 1. This keeps the subkey stream apart from stream(), whose nonce always
  // has byte 16 set to 1 while byte 16 here is 0.
  uint8_t nonce[kXChaChaNonceBytes] = {1};
  xchachaXor(key_, nonce, 0, kRounds, derived.data(), derived.size());
  aes_ = std::make_unique<Aes>(derived.data());
  std::memcpy(tweakPoint_, derived.data() + kAesKeyBytes, 16);
  bulkHash_ = std::make_unique<NhPoly1305>(derived.data() + kAesKeyBytes + 16);
  OPENSSL_cleanse(derived.data(), derived.size());
}

Adiantum::~Adiantum() {
  OPENSSL_cleanse(key_, sizeof key_);
  OPENSSL_cleanse(tweakPoint_, sizeof tweakPoint_);
}

void Adiantum::hash(std::span<const uint8_t> tweak, const uint8_t* bulk, size_t size,
                    uint8_t out[16]) const {
  // Poly1305 of the bulk's length in bits (a 128-bit number) and the tweak ...
  Poly1305 header(tweakPoint_);
  uint8_t length[16] = {};
  // For example, a 48-byte bulk puts 384 in the low eight bytes; the high eight bytes stay zero.
  putLe64(length, uint64_t(size) * 8);
  header.blocks(length, 1);
  header.update(tweak.data(), tweak.size());
  uint8_t headerHash[16];
  header.digest(headerHash);
  // ... plus NHPoly1305 of the bulk.
  bulkHash_->hash(bulk, size, out);
  add128(out, headerHash, out);
}

void Adiantum::stream(const uint8_t middle[16], uint8_t* bulk, size_t size) const {
  uint8_t nonce[kXChaChaNonceBytes] = {};
  std::memcpy(nonce, middle, 16);
  nonce[16] = 1;
  xchachaXor(key_, nonce, 0, kRounds, bulk, size);
}

void Adiantum::encrypt(std::span<uint8_t> data, std::span<const uint8_t> tweak) {
  if (data.size() < kMinBytes) throw std::invalid_argument("block too short");
  const size_t size = data.size() - 16;
  uint8_t* bulk = data.data();
  uint8_t* last = data.data() + size;
  uint8_t h[16];
  hash(tweak, bulk, size, h);
  // Order: hash the plain bulk into the last block, encipher that block with AES, use the result
  // as the stream nonce for the bulk, then hash the new bulk back out of the last block.
  add128(last, h, last);
  Aes::run(aes_->enc, last);
  stream(last, bulk, size);
  hash(tweak, bulk, size, h);
  sub128(last, h, last);
}

void Adiantum::decrypt(std::span<uint8_t> data, std::span<const uint8_t> tweak) {
  if (data.size() < kMinBytes) throw std::invalid_argument("block too short");
  const size_t size = data.size() - 16;
  uint8_t* bulk = data.data();
  uint8_t* last = data.data() + size;
  uint8_t h[16];
  hash(tweak, bulk, size, h);
  add128(last, h, last);
  // The steps mirror encrypt. The stream runs before AES here because its nonce must be the
  // enciphered middle, which is what the last block holds at this point.
  stream(last, bulk, size);
  Aes::run(aes_->dec, last);
  hash(tweak, bulk, size, h);
  sub128(last, h, last);
}

}  // namespace fz::seal
