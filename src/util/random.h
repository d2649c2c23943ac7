// Cryptographically strong random values.
#pragma once

#include <cstddef>
#include <string>

namespace fz {

// n bytes from the system's cryptographic random source. Throws std::runtime_error
// when the source fails, which only a broken system does.
std::string randomBytes(size_t n);

// 22 characters of URL-safe Base64 from 16 random bytes: the token of the browser
// shell's address and the party key.
std::string randomToken();

}  // namespace fz
