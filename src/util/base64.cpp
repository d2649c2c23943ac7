/*
 * Encodes bytes as Base64 in either alphabet through one shared encoder, and decodes only the
 * standard, padded form through a reverse table built at compile time from the standard alphabet.
 * The URL-safe form differs only in its alphabet and in dropping the "=" tail.
 */
#include "util/base64.h"

#include <array>
#include <cstdint>

namespace fz {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of each standard Base64 character, -1 for every other byte.
constexpr std::array<int8_t, 256> kValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (size_t i = 0; i < kStandard.size(); ++i)
    values[static_cast<uint8_t>(kStandard[i])] = static_cast<int8_t>(i);
  return values;
}();

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  // Sized for padded output and pre-filled with "=", so the unwritten tail is already the padding:
  // 5 bytes give (5+2)/3*4 = 8 characters.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const char* letters = alphabet.data();
  char* at = out.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | uint32_t(in[i + 2]);
    at[0] = letters[n >> 18 & 63];
    at[1] = letters[n >> 12 & 63];
    at[2] = letters[n >> 6 & 63];
    at[3] = letters[n & 63];
    at += 4;
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // A tail of one or two bytes is packed like a full group with the missing bytes zero; one byte
  // yields two letters, two bytes yield three.
  uint32_t n = uint32_t(in[i]) << 16;
  if (rest == 2) n |= uint32_t(in[i + 1]) << 8;
  *at++ = letters[n >> 18 & 63];
  *at++ = letters[n >> 12 & 63];
  if (rest == 2) *at++ = letters[n >> 6 & 63];
  // `at` points just past the last letter written, so this drops only the "=" characters: 5 bytes
  // give 7 letters.
  if (!pad) out.resize(static_cast<size_t>(at - out.data()));
  return out;
}

}  // namespace

std::string base64(std::string_view bytes) {
  return encode(bytes, kStandard, true);
}

std::string base64Url(std::string_view bytes) {
  return encode(bytes, kUrlSafe, false);
}

std::optional<std::string> unbase64(std::string_view text) {
  // Misaligned text is refused at once; an "=" anywhere but the padding slots of the last group
  // fails the table lookup below, because it maps to -1.
  if (text.size() % 4 != 0) return std::nullopt;
  const size_t groups = text.size() / 4;
  std::string out(groups * 3, '\0');
  char* at = out.data();
  for (size_t g = 0; g < groups; ++g) {
    const char* group = text.data() + g * 4;
    // Padding only at the end of the last group, at most two.
    int padding = 0;
    if (g + 1 == groups && group[3] == '=') padding = group[2] == '=' ? 2 : 1;
    uint32_t n = 0;
    for (int k = 0; k < 4 - padding; ++k) {
      const int8_t value = kValues[static_cast<uint8_t>(group[k])];
      if (value < 0) return std::nullopt;
      n = n << 6 | static_cast<uint32_t>(value);
    }
    // Shifts in zeros for the missing 6-bit slots, so the bits line up as in a full group before
    // bytes are taken from the top.
    n <<= 6 * padding;
    *at++ = static_cast<char>(n >> 16 & 255);
    if (padding < 2) *at++ = static_cast<char>(n >> 8 & 255);
    if (padding < 1) *at++ = static_cast<char>(n & 255);
  }
  out.resize(static_cast<size_t>(at - out.data()));
  return out;
}

}  // namespace fz
