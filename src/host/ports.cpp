/*
 * Helpers for TCP ports on the loopback address: picking one the system reports free, picking one
 * whose UDP number can also be bound, and polling until a server accepts connections. Each
 * function opens a short-lived socket and closes it before returning, so no port stays held.
 */
#include "host/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace fz {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // Port 0 lets bind choose a port; getsockname then reads back the number it chose.
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 1) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

int freeICEPort() {
  // The TCP port is released before the UDP bind, so each try tests the UDP twin; after 20 failed
  // tries it falls back to a free port without that test.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int port = freePort();
    if (port == 0) continue;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return port;
  }
  return freePort();
}

bool portOpen(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a = loopback(port);
  bool open = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  // A nonblocking connect usually reports EINPROGRESS; waiting for writability and then reading
  // SO_ERROR tells whether it finished, and no answer within 500 ms counts as closed.
  if (!open && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 500) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      open = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  close(fd);
  return open;
}

std::string waitFor(int port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // An empty string means the port opened in time.
    if (portOpen(port)) return "";
    if (std::chrono::steady_clock::now() >= deadline) return "timed out";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace fz
