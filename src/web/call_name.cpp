/*
 * Derives a caller's public voice name by hashing a fixed prefix plus the secret with SHA-256,
 * keeping the first 16 bytes as lower-case hexadecimal. Only secrets that isVoiceName accepts are
 * hashed, so upper-case or wrong-length input yields nothing.
 */
#include "web/call_name.h"

#include <openssl/sha.h>

namespace fz {
namespace {
constexpr std::string_view kCallPrefix = "fizzmoot call voice:";
}  // namespace

bool isVoiceName(std::string_view text) {
  // Upper-case digits fail, so "ABC…" is not a voice name even when its length is 32.
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> callName(std::string_view secret) {
  if (!isVoiceName(secret)) return std::nullopt;
  std::string input(kCallPrefix);
  input.append(secret);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  // Each digest byte becomes two hex digits, high nibble first. For example, byte 0x3A becomes
  // "3a", and 16 bytes give 32 characters.
  for (int i = 0; i < 16; ++i) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 15];
  }
  return name;
}

}  // namespace fz
