/*
 * Passes one open descriptor per datagram over a Unix socket, with a short name as the data.
 * sendDescriptor puts the descriptor in a single SCM_RIGHTS control message. receiveDescriptor
 * keeps the first descriptor it finds and closes any others. A name longer than kMaxHandedName is
 * refused when sending, and on receipt it sets MSG_TRUNC, which drops the descriptor so a cut name
 * is never paired with a file.
 */
#include "site/process/descriptor_passing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fz {

std::string sendDescriptor(int socket, const std::string& name, int fd) {
  // An empty name is refused as well, since a zero-byte datagram reads as n == 0 at the receiver,
  // which then returns nothing.
  if (name.empty() || name.size() > kMaxHandedName) return "bad name";
  iovec data{const_cast<char*>(name.data()), name.size()};
  // Zeroed and cmsghdr-aligned so that CMSG_FIRSTHDR and CMSG_DATA point into properly laid-out
  // space for exactly one int.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  for (;;) {
    // MSG_NOSIGNAL turns a gone peer into an EPIPE error text instead of a SIGPIPE; EINTR just
    // retries the same message.
    if (::sendmsg(socket, &message, MSG_NOSIGNAL) >= 0) return "";
    if (errno != EINTR) return std::strerror(errno);
  }
}

std::optional<Handed> receiveDescriptor(int socket) {
  char name[kMaxHandedName];
  iovec data{name, sizeof name};
  // Room for a few descriptors, so that extra ones arrive and can be closed.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  Handed handed;
  handed.name.assign(name, static_cast<size_t>(n));
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The payload length after the header gives the count, e.g. CMSG_LEN(0) + 8 bytes with 4-byte
    // ints is two descriptors; the second is closed below.
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (handed.fd < 0)
        handed.fd = fd;
      else
        ::close(fd);
    }
  }
  // A name cut short by the 256-byte buffer is still returned, but without a descriptor, so a
  // partial token never gets a file.
  if ((message.msg_flags & MSG_TRUNC) != 0 && handed.fd >= 0) {
    ::close(handed.fd);
    handed.fd = -1;
  }
  return handed;
}

}  // namespace fz
