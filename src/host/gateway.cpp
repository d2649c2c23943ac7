/*
 * Finds the IPv4 default gateway from the kernel's route table. It then learns which local address
 * the kernel would use to reach that gateway, by connecting a UDP socket to it.
 */
#include "host/gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fz {

std::optional<std::string> defaultGateway() {
  // Columns: Iface Destination Gateway Flags ... with addresses in little-endian hex.
  std::ifstream routes("/proc/net/route");
  std::string line;
  // The first line holds the column headings.
  std::getline(routes, line);
  while (std::getline(routes, line)) {
    std::istringstream in(line);
    std::string iface, destination, gateway, flags;
    if (!(in >> iface >> destination >> gateway >> flags)) continue;
    if (destination != "00000000") continue;
    // The hex holds the address's bytes as the kernel stored them, so storing the number straight
    // into s_addr restores them. On a little-endian machine, "0101A8C0" gives 192.168.1.1.
    unsigned long gw = std::stoul(gateway, nullptr, 16);
    unsigned long f = std::stoul(flags, nullptr, 16);
    if (gw == 0 || !(f & 0x2)) continue;  // RTF_GATEWAY
    in_addr a{};
    a.s_addr = static_cast<uint32_t>(gw);
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &a, text, sizeof text)) return std::string(text);
  }
  return std::nullopt;
}

std::optional<std::string> localIP(const std::string& gateway) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  if (inet_pton(AF_INET, gateway.c_str(), &to.sin_addr) != 1) return std::nullopt;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  // A UDP connect only chooses the route, and getsockname then reports the source address the
  // kernel picked for it.
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) out = text;
  }
  // Closed on every path once the socket exists.
  close(fd);
  return out;
}

}  // namespace fz
