// Tries one thing a box may forbid and says how it went: "ok" (exit 0), "refused: <why>"
// when a permission check stopped it (exit 1), "failed: <why>" for any other error (exit 3).
//
//   box_probe read <path> | write <path> | connect <port> | bind <port> | udp <port>
//             | unix <socket path> | ptrace | unshare | keyring | module
//             | fd <descriptor>   (reads from a descriptor it was handed)
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/keyctl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace {

// The result of one attempt: 0 on success, else the errno that stopped it.
using Outcome = int;

Outcome lastError() {
  return errno == 0 ? EIO : errno;
}

Outcome readPath(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastError();
  char byte;
  ssize_t got = ::read(fd, &byte, 1);
  Outcome outcome = got < 0 && errno != EISDIR ? lastError() : 0;
  ::close(fd);
  return outcome;
}

Outcome writePath(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return lastError();
  Outcome outcome = ::write(fd, "probe\n", 6) == 6 ? 0 : lastError();
  ::close(fd);
  return outcome;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

Outcome onSocket(int type, int port, bool bindIt) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return lastError();
  sockaddr_in address = loopback(port);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  int rc = 0;
  if (bindIt)
    rc = ::bind(fd, raw, sizeof address);
  else if (type == SOCK_DGRAM)
    rc = ::sendto(fd, "x", 1, 0, raw, sizeof address) == 1 ? 0 : -1;
  else
    rc = ::connect(fd, raw, sizeof address);
  Outcome outcome = rc == 0 ? 0 : lastError();
  ::close(fd);
  return outcome;
}

Outcome unixConnect(const char* path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return lastError();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  Outcome outcome =
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : lastError();
  ::close(fd);
  return outcome;
}

// Attaches to a child of our own, the easiest process there is to trace.
Outcome traceChild() {
  pid_t child = ::fork();
  if (child < 0) return lastError();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  Outcome outcome = ::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) == 0 ? 0 : lastError();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return outcome;
}

Outcome newNamespace() {
  pid_t child = ::fork();
  if (child < 0) return lastError();
  if (child == 0) ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0 : errno);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
}

Outcome keyring() {
  return ::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 1) >= 0
             ? 0
             : lastError();
}

// With the right to load modules, a bad descriptor is the kernel's only objection.
Outcome loadModule() {
  if (::syscall(SYS_finit_module, -1, "", 0) == 0) return 0;
  return errno == EBADF ? 0 : lastError();
}

Outcome readDescriptor(int fd) {
  char byte;
  return ::read(fd, &byte, 1) == 1 ? 0 : lastError();
}

Outcome probe(std::string_view what, const char* arg) {
  int port = arg ? std::atoi(arg) : 0;
  if (what == "read" && arg) return readPath(arg);
  if (what == "write" && arg) return writePath(arg);
  if (what == "connect" && arg) return onSocket(SOCK_STREAM, port, false);
  if (what == "bind" && arg) return onSocket(SOCK_STREAM, port, true);
  if (what == "udp" && arg) return onSocket(SOCK_DGRAM, port, false);
  if (what == "unix" && arg) return unixConnect(arg);
  if (what == "ptrace") return traceChild();
  if (what == "unshare") return newNamespace();
  if (what == "keyring") return keyring();
  if (what == "module") return loadModule();
  if (what == "fd" && arg) return readDescriptor(port);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Outcome outcome = probe(argv[1], argc > 2 ? argv[2] : nullptr);
  if (outcome < 0) {
    fmt::print(stderr, "unknown probe\n");
    return 2;
  }
  if (outcome == 0) {
    fmt::print("ok\n");
    return 0;
  }
  bool refused = outcome == EPERM || outcome == EACCES;
  fmt::print("{}: {}\n", refused ? "refused" : "failed", std::strerror(outcome));
  return refused ? 1 : 3;
}
