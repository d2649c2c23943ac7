/*
 * Builds a libseccomp filter that allows every call by default and adds rules answering selected
 * calls with an error, then loads it into the kernel. addRules adds the fixed refusals and, when
 * the rules forbid UDP, refusals of datagram and raw internet sockets; any rule that fails to add
 * stops the build with a message, and nothing is loaded.
 */
#include "site/seccomp_filter.h"

#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace fz {
namespace {

constexpr const char* kRefusedCalls[] = {
    "ptrace",
    "process_vm_readv",
    "process_vm_writev",
    "unshare",
    "setns",
    "add_key",
    "request_key",
    "keyctl",
    "init_module",
    "finit_module",
    "delete_module",
    "kexec_load",
    "kexec_file_load",
    "bpf",
    "perf_event_open",
    "userfaultfd",
    "io_uring_setup",
    "io_uring_enter",
    "io_uring_register",
};

constexpr uint64_t kNamespaceFlags[] = {CLONE_NEWNS,   CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC,
                                        CLONE_NEWUSER, CLONE_NEWPID,    CLONE_NEWNET};

constexpr uint64_t kTerminalIoctls[] = {TIOCSTI, TIOCLINUX};

// The socket type without SOCK_NONBLOCK and SOCK_CLOEXEC.
constexpr uint64_t kSocketTypeMask = 0xf;

// A rule on argument `index`: compared with `a`, or masked with `a` and compared with `b`.
scmp_arg_cmp arg(unsigned index, scmp_compare op, uint64_t a, uint64_t b = 0) {
  return {index, op, a, b};
}

using Filter = std::unique_ptr<void, decltype(&seccomp_release)>;

std::string failed(const std::string& what, int rc) {
  // libseccomp returns negated errno values, so -rc gives the positive code strerror expects.
  return fmt::format("{}: {}", what, std::strerror(-rc));
}

// Adds one refusing rule; a call this libseccomp doesn't know is skipped.
int refuse(const Filter& filter, const char* call, int error,
           std::initializer_list<scmp_arg_cmp> args) {
  // An unknown name gives __NR_SCMP_ERROR and counts as success, so that call is simply left
  // unfiltered.
  int number = seccomp_syscall_resolve_name(call);
  if (number == __NR_SCMP_ERROR) return 0;
  return seccomp_rule_add_array(filter.get(), SCMP_ACT_ERRNO(error), number,
                                static_cast<unsigned>(args.size()), args.begin());
}

std::string addRules(const Filter& filter, const BoxRules& rules) {
  for (const char* call : kRefusedCalls)
    if (int rc = refuse(filter, call, EPERM, {}); rc < 0) return failed(call, rc);
  if (int rc = refuse(filter, "clone3", ENOSYS, {}); rc < 0) return failed("clone3", rc);
  // All comparisons in one rule must hold together, so each namespace flag gets a rule of its own:
  // clone is refused when its first argument has that bit set, whatever else it holds.
  for (uint64_t flag : kNamespaceFlags)
    if (int rc = refuse(filter, "clone", EPERM, {arg(0, SCMP_CMP_MASKED_EQ, flag, flag)}); rc < 0)
      return failed("clone", rc);
  // Only the low 32 bits of the request are compared, since the kernel takes the ioctl command as
  // a 32-bit value.
  for (uint64_t request : kTerminalIoctls)
    if (int rc = refuse(filter, "ioctl", EPERM, {arg(1, SCMP_CMP_MASKED_EQ, 0xffffffffu, request)});
        rc < 0)
      return failed("ioctl", rc);
  if (int rc = refuse(filter, "socket", EPERM, {arg(0, SCMP_CMP_EQ, AF_UNIX)}); rc < 0)
    return failed("socket", rc);
  // Family and masked type must both match: socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK) masks to
  // SOCK_DGRAM and is refused, while SOCK_STREAM stays allowed.
  if (!rules.udp) {
    for (uint64_t family : {AF_INET, AF_INET6}) {
      for (uint64_t type : {SOCK_DGRAM, SOCK_RAW}) {
        int rc = refuse(
            filter, "socket", EPERM,
            {arg(0, SCMP_CMP_EQ, family), arg(1, SCMP_CMP_MASKED_EQ, kSocketTypeMask, type)});
        if (rc < 0) return failed("socket", rc);
      }
    }
  }
  return {};
}

}  // namespace

std::string loadSeccompFilter(const BoxRules& rules) {
  // Filter releases the libseccomp context on every return; once seccomp_load has succeeded the
  // kernel holds its own copy, so releasing the context doesn't lift the filter.
  Filter filter(seccomp_init(SCMP_ACT_ALLOW), &seccomp_release);
  if (!filter) return "can't make the seccomp filter";
  std::string error = addRules(filter, rules);
  if (!error.empty()) return error;
  if (int rc = seccomp_load(filter.get()); rc < 0)
    return failed("can't load the seccomp filter", rc);
  return {};
}

}  // namespace fz
