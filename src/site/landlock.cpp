/*
 * Locks the calling process into BoxRules with Landlock through raw system calls. A Ruleset owns
 * the ruleset descriptor, adds one path-beneath rule per system path and box path and one rule per
 * TCP port, and then restricts the process. Which file rights are handled, and so denied unless a
 * rule allows them, depends on the ABI passed in. The first failing step skips the rest, and the
 * restriction is requested only when every rule was added.
 */
#include "site/landlock.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "site/sandbox.h"
#include "site/system_paths.h"

namespace fz {
namespace {

// The system headers may predate ABI 4, so the newer parts of the interface are spelled out.
struct RulesetAttr {
  uint64_t handledAccessFs;
  uint64_t handledAccessNet;  // ABI 4
  uint64_t scoped;            // ABI 6
};

// Packed like the kernel's path-beneath attribute, so parentFd follows the 64-bit mask with no
// padding.
struct __attribute__((packed)) PathBeneathAttr {
  uint64_t allowedAccess;
  int32_t parentFd;
};

struct NetPortAttr {
  uint64_t allowedAccess;
  uint64_t port;
};

constexpr int kRuleNetPort = 2;  // LANDLOCK_RULE_NET_PORT

// File-system rights, by the ABI that brought them.
constexpr uint64_t kExecute = 1ULL << 0;
constexpr uint64_t kWriteFile = 1ULL << 1;
constexpr uint64_t kReadFile = 1ULL << 2;
constexpr uint64_t kReadDir = 1ULL << 3;
constexpr uint64_t kMakeChar = 1ULL << 6;
constexpr uint64_t kMakeBlock = 1ULL << 11;
// Bits 0 to 12, the thirteen file-system rights of ABI 1.
constexpr uint64_t kAbi1Fs = (1ULL << 13) - 1;  // execute .. make_sym
constexpr uint64_t kRefer = 1ULL << 13;         // ABI 2
constexpr uint64_t kTruncate = 1ULL << 14;      // ABI 3
constexpr uint64_t kIoctlDev = 1ULL << 15;      // ABI 5
// What a rule on a file (not a folder) may carry.
constexpr uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDev;

constexpr uint64_t kBindTcp = 1ULL << 0;
constexpr uint64_t kConnectTcp = 1ULL << 1;

constexpr uint64_t kScopeAbstractUnix = 1ULL << 0;  // ABI 6
constexpr uint64_t kScopeSignal = 1ULL << 1;        // ABI 6

// For ABI 4 this gives the ABI 1 rights plus refer and truncate; ioctl on devices is added only
// from ABI 5.
uint64_t fsRightsOf(int abi) {
  uint64_t rights = kAbi1Fs;
  if (abi >= 2) rights |= kRefer;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

bool unreachable(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ELOOP;
}

std::string systemError(const char* what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

class Ruleset {
 public:
  explicit Ruleset(int abi) : handledFs_(fsRightsOf(abi)) {}
  ~Ruleset() {
    if (fd_ >= 0) ::close(fd_);
  }
  Ruleset(const Ruleset&) = delete;
  Ruleset& operator=(const Ruleset&) = delete;

  std::string create(uint64_t handledNet, uint64_t scoped) {
    RulesetAttr attr{handledFs_, handledNet, scoped};
    fd_ = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    return fd_ < 0 ? systemError("can't make the landlock ruleset") : std::string();
  }

  // A path that is missing, or behind a folder we may not search, is skipped: there is
  // nothing the program could reach there anyway.
  std::string allowPath(const std::string& path, uint64_t rights) {
    // O_PATH needs no read permission on the path, so a descriptor is obtained even for a file the
    // process cannot read.
    int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return unreachable(errno) ? std::string() : pathError(path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      ::close(fd);
      return pathError(path);
    }
    if (!S_ISDIR(info.st_mode)) rights &= kFileRights;
    // Masking with the handled set drops rights this ABI doesn't handle, such as kIoctlDev below
    // ABI 5.
    PathBeneathAttr attr{rights & handledFs_, fd};
    long rc = ::syscall(SYS_landlock_add_rule, fd_, LANDLOCK_RULE_PATH_BENEATH, &attr, 0);
    // errno is saved across close so that pathError reports the error from add_rule.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return rc != 0 ? pathError(path) : std::string();
  }

  std::string allowPort(int port, uint64_t rights) {
    NetPortAttr attr{rights, static_cast<uint64_t>(port)};
    if (::syscall(SYS_landlock_add_rule, fd_, kRuleNetPort, &attr, 0) == 0) return {};
    return systemError(fmt::format("can't allow port {}", port).c_str());
  }

  std::string restrict() {
    // no_new_privs must be set before landlock_restrict_self for a process without CAP_SYS_ADMIN.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return systemError("can't set no_new_privs");
    if (::syscall(SYS_landlock_restrict_self, fd_, 0) != 0)
      return systemError("can't lock the box");
    return {};
  }

  uint64_t handledFs() const { return handledFs_; }

 private:
  static std::string pathError(const std::string& path) {
    return systemError(fmt::format("can't allow {}", path).c_str());
  }

  uint64_t handledFs_;
  int fd_ = -1;
};

}  // namespace

std::string applyLandlock(const BoxRules& rules, int abi) {
  if (abi < kLandlockAbiNeeded) return "landlock 4 is not available";
  Ruleset ruleset(abi);
  const uint64_t read = kReadFile | kReadDir;
  const uint64_t run = read | kExecute;
  // Everything but running programs from there and making device files.
  const uint64_t write = ruleset.handledFs() & ~(kExecute | kMakeChar | kMakeBlock);

  // Connecting is always handled, so only the listed ports can be reached. Binding is handled only
  // without bindAnyPort, and when it isn't handled every port may be bound.
  uint64_t handledNet = kConnectTcp | (rules.bindAnyPort ? 0 : kBindTcp);
  // From ABI 6 the process can't reach abstract UNIX sockets or send signals outside its own
  // domain; below ABI 6 scoped stays 0.
  uint64_t scoped = abi >= 6 ? kScopeAbstractUnix | kScopeSignal : 0;
  std::string error = ruleset.create(handledNet, scoped);

  for (const SystemPath& system : systemPaths()) {
    if (!error.empty()) break;
    // A system path that is neither runAndRead nor read may be read, written and truncated, but
    // not executed and not used to create entries.
    uint64_t rights = system.access == SystemAccess::runAndRead ? run
                      : system.access == SystemAccess::read     ? read
                                                                : read | kWriteFile | kTruncate;
    error = ruleset.allowPath(system.path, rights);
  }
  auto allowAll = [&](const std::vector<std::string>& paths, uint64_t rights) {
    for (const std::string& path : paths)
      if (error.empty()) error = ruleset.allowPath(path, rights);
  };
  // Programs get read and execute rights but not kReadDir, so a folder given here can't be listed.
  allowAll(rules.programs, kReadFile | kExecute);
  allowAll(rules.readable, read);
  allowAll(rules.writable, write);
  for (int port : rules.connectPorts)
    if (error.empty()) error = ruleset.allowPort(port, kConnectTcp);
  // With bindAnyPort, binding is not handled, so no bind rules are added for the listed ports.
  if (!rules.bindAnyPort) {
    for (int port : rules.bindPorts)
      if (error.empty()) error = ruleset.allowPort(port, kBindTcp);
  }
  // The restriction comes only after every rule is added. The Ruleset destructor then closes the
  // descriptor, since restrict_self does not keep it.
  return error.empty() ? ruleset.restrict() : error;
}

}  // namespace fz
