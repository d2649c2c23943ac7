// The system calls no boxed program may make, as a seccomp filter (libseccomp).
#pragma once

#include <string>

#include "site/box_rules.h"

namespace fz {

// Loads the filter into the calling process; it holds for whatever the process executes.
// Refused calls fail with EPERM: tracing other processes (ptrace, process_vm_*), new
// namespaces (unshare, setns, clone with a CLONE_NEW* flag; clone3 answers ENOSYS so that
// the C library falls back to clone), the kernel keyring, loading modules or kernels, BPF,
// perf events, userfaultfd, io_uring (whose requests would pass the filter unseen), typing
// into the terminal (TIOCSTI), and making Unix-domain sockets (Landlock doesn't cover
// connecting to a socket file). Without UDP, internet sockets other than TCP are refused
// too. Returns an error text, empty on success.
std::string loadSeccompFilter(const BoxRules& rules);

}  // namespace fz
