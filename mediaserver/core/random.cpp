/*
 * Draws random values from OpenSSL's RAND_bytes and throws std::runtime_error whenever the
 * generator reports failure, rather than returning a value.
 */
#include "mediaserver/core/random.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace fz::mediaserver {

uint32_t randomU32() {
  uint32_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
    throw std::runtime_error("no random source");
  }
  return value;
}

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> data(bytes);
  if (RAND_bytes(data.data(), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random source");
  std::string out;
  // Each byte becomes two lowercase hex digits, so randomHex(4) returns eight characters.
  for (unsigned char byte : data)
    out += fmt::format("{:02x}", byte);
  return out;
}

}  // namespace fz::mediaserver
