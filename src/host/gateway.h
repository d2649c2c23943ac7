// The default gateway and this computer's address on its network.
#pragma once

#include <optional>
#include <string>

namespace fz {

// The first IPv4 default gateway the system reports, as dotted text.
std::optional<std::string> defaultGateway();

// The local address the system would use to reach the gateway (a UDP socket is
// "connected" to its port 9; no packet is sent).
std::optional<std::string> localIP(const std::string& gateway);

}  // namespace fz
