/*
 * Derives the 32-byte sealing key from a passcode with Argon2id under the fixed salt, running one
 * derivation at a time through a process-wide mutex.
 */
#include "store/seal/sealing_key.h"

#include <argon2.h>
#include <openssl/crypto.h>

#include <mutex>

namespace fz::seal {
namespace {

constexpr uint32_t kPasses = 3;
constexpr uint32_t kMemoryKiB = 65536;
constexpr uint32_t kLanes = 4;

// One derivation at a time: each holds 64 MiB while it runs.
std::mutex& derivationTurn() {
  static std::mutex turn;
  return turn;
}

}  // namespace

SealingKey::~SealingKey() {
  OPENSSL_cleanse(bytes.data(), bytes.size());
}

DerivedKey sealingKey(std::string_view passcode) {
  static_assert(kSealingSalt.size() == 42);
  // Checked before the lock, so a refused passcode never waits its turn.
  if (passcode.find('\0') != std::string_view::npos)
    return {std::nullopt, "a passcode can't hold a zero byte"};
  SealingKey key;
  int result;
  {
    // Held only around the hash itself; the result goes straight into key.bytes, which the
    // destructor wipes once the key is copied into the return value.
    std::lock_guard turn(derivationTurn());
    result = argon2id_hash_raw(kPasses, kMemoryKiB, kLanes, passcode.data(), passcode.size(),
                               kSealingSalt.data(), kSealingSalt.size(), key.bytes.data(),
                               key.bytes.size());
  }
  if (result != ARGON2_OK) return {std::nullopt, argon2_error_message(result)};
  return {key, ""};
}

}  // namespace fz::seal
