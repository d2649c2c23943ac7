// The 32-byte key that seals a party file, derived from the host's passcode with Argon2id:
// 3 passes over 64 MiB in 4 lanes, under one fixed salt for every file. A derivation takes a
// large share of a second and 64 MiB, so only one runs at a time; others wait their turn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fz::seal {

inline constexpr std::string_view kSealingSalt = "Fizzmoot party file sealing key salt, 2026";

// Key bytes that are wiped when they go.
class SealingKey {
 public:
  SealingKey() = default;
  SealingKey(const SealingKey& other) = default;
  SealingKey& operator=(const SealingKey& other) = default;
  ~SealingKey();

  std::array<uint8_t, 32> bytes{};
};

struct DerivedKey {
  std::optional<SealingKey> key;
  std::string error;  // "a passcode can't hold a zero byte", or the derivation's failure
};

// The key of a passcode's UTF-8 bytes. The passcode is taken whole: one with a zero byte is
// refused rather than cut there.
DerivedKey sealingKey(std::string_view passcode);

}  // namespace fz::seal
