/*
 * Converts bytes to and from standard Base64 text with OpenSSL's block routines.
 */
#include "mediaserver/core/base64.h"

#include <openssl/evp.h>

namespace fz::mediaserver {

std::string base64Encode(std::span<const uint8_t> data) {
  // Four characters for each started group of three bytes: 5 bytes give 8 characters.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                               static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
  std::string padded(text);
  // Missing padding is added first, so unpadded "YQ" is read as "YQ==". That decodes to 3 bytes,
  // of which 2 are padding, leaving 1.
  while (padded.size() % 4 != 0)
    padded.push_back('=');
  if (padded.empty() || padded.size() > 1 << 20) return std::nullopt;
  std::vector<uint8_t> out(padded.size() / 4 * 3);
  int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(padded.data()),
                               static_cast<int>(padded.size()));
  if (length < 0) return std::nullopt;
  size_t padding = 0;
  for (size_t i = padded.size(); i > 0 && padded[i - 1] == '='; --i)
    ++padding;
  if (padding > 2) return std::nullopt;
  out.resize(static_cast<size_t>(length) - padding);
  return out;
}

}  // namespace fz::mediaserver
