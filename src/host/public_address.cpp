/*
 * Classifies address text as reachable from the Internet or not, by parsing it with inet_pton and
 * testing it against fixed non-public ranges. IPv4 addresses are compared in host byte order
 * against a table of prefixes. IPv6 addresses are judged by their leading bytes, and an
 * IPv4-mapped one is unwrapped and judged by the IPv4 table.
 */
#include "host/public_address.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace fz {

namespace {

struct Prefix {
  uint32_t base;
  int bits;
};

constexpr uint32_t v4(int a, int b, int c, int d) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>(d);
}

// The ranges whose addresses a router may hold outside without being reachable.
constexpr std::array<Prefix, 13> kNotPublic{{
    {v4(0, 0, 0, 0), 8},
    {v4(10, 0, 0, 0), 8},
    {v4(100, 64, 0, 0), 10},
    {v4(127, 0, 0, 0), 8},
    {v4(169, 254, 0, 0), 16},
    {v4(172, 16, 0, 0), 12},
    {v4(192, 0, 0, 0), 24},
    {v4(192, 0, 2, 0), 24},
    {v4(192, 168, 0, 0), 16},
    {v4(198, 18, 0, 0), 15},
    {v4(198, 51, 100, 0), 24},
    {v4(203, 0, 113, 0), 24},
    {v4(224, 0, 0, 0), 3},
}};

bool publicV4(uint32_t address) {
  for (const Prefix& p : kNotPublic) {
    uint32_t mask = ~uint32_t{0} << (32 - p.bits);
    if ((address & mask) == p.base) return false;
  }
  return true;
}

bool publicV6(const in6_addr& a) {
  const uint8_t* b = a.s6_addr;
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // The first 12 bytes of an IPv4-mapped address are fixed, and its last four bytes are the IPv4
  // address.
  if (std::memcmp(b, kMapped, sizeof kMapped) == 0) return publicV4(v4(b[12], b[13], b[14], b[15]));
  if (IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LOOPBACK(&a)) return false;
  if (b[0] == 0xff) return false;                           // multicast
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;  // link-local
  if ((b[0] & 0xfe) == 0xfc) return false;                  // unique-local
  return true;
}

}  // namespace

bool isPublic(const std::string& address) {
  in_addr a4{};
  if (inet_pton(AF_INET, address.c_str(), &a4) == 1) return publicV4(ntohl(a4.s_addr));
  in6_addr a6{};
  if (inet_pton(AF_INET6, address.c_str(), &a6) == 1) return publicV6(a6);
  return false;
}

bool isIPAddress(const std::string& text) {
  // inet_pton reads a C string, so an embedded NUL would hide any text after it from the check.
  if (text.find('\0') != std::string::npos) return false;
  in_addr a4{};
  in6_addr a6{};
  return inet_pton(AF_INET, text.c_str(), &a4) == 1 || inet_pton(AF_INET6, text.c_str(), &a6) == 1;
}

}  // namespace fz
