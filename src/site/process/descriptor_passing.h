// Open files handed from the application to its site process over a datagram socket: the
// data names the file (a document token), the control part carries the descriptor.
#pragma once

#include <optional>
#include <string>

namespace fz {

// The most bytes of a name in one datagram.
inline constexpr size_t kMaxHandedName = 256;

// Sends `fd` under `name`; an error text, empty on success. The caller keeps its descriptor.
std::string sendDescriptor(int socket, const std::string& name, int fd);

// One received file: its name and its descriptor (close-on-exec), or a datagram without
// one (fd -1).
struct Handed {
  std::string name;
  int fd = -1;
};

// Waits for the next datagram; nothing once the socket fails or is shut down. Descriptors
// beyond the first in one datagram are closed.
std::optional<Handed> receiveDescriptor(int socket);

}  // namespace fz
