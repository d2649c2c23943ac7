// Whether a router's outside address can be reached from the Internet.
#pragma once

#include <string>

namespace fz {

// True for an IPv4 address outside the private, shared, loopback, link-local,
// documentation, benchmarking and multicast ranges, and for a global IPv6 unicast address
// that is not unique-local. An IPv4-mapped IPv6 address is judged as its IPv4 address.
// Anything that is not an IP address is not public.
bool isPublic(const std::string& address);

// Whether the text is an IPv4 or IPv6 address and nothing else.
bool isIPAddress(const std::string& text);

}  // namespace fz
