/*
 * Draws bytes from OpenSSL's RAND_bytes and encodes 16 of them as a URL-safe Base64 token.
 */
#include "util/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "util/base64.h"

namespace fz {

std::string randomBytes(size_t n) {
  std::string bytes(n, '\0');
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  for (size_t done = 0; done < n;) {
    // Chunks are capped at 1 << 20 bytes (1,048,576), so the count always fits the int that
    // RAND_bytes takes.
    int chunk = int(std::min<size_t>(n - done, 1 << 20));
    if (RAND_bytes(out + done, chunk) != 1) throw std::runtime_error("the random source failed");
    done += size_t(chunk);
  }
  return bytes;
}

std::string randomToken() {
  return base64Url(randomBytes(16));
}

}  // namespace fz
