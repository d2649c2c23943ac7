/*
 * Decides whether helpers run boxed, from the process-wide switch and the kernel's Landlock ABI,
 * and prints the missing-Landlock notice at most once per process.
 */
#include "site/sandbox.h"

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <iostream>

namespace fz {
namespace {

std::atomic<bool> noSandboxSwitch{false};

OneTimeMessage& unavailableNotice() {
  static OneTimeMessage notice(kNoSandboxMessage);
  return notice;
}

}  // namespace

const char* const kNoSandboxMessage =
    "This kernel lacks Landlock 4: Fizzmoot runs its helpers without the sandbox.";

void setNoSandbox(bool off) {
  noSandboxSwitch.store(off);
}

bool noSandbox() {
  return noSandboxSwitch.load();
}

int landlockAbi() {
  // With the version flag and no attributes the call reports the highest ABI the kernel supports;
  // an error (-1) becomes 0.
  long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

void OneTimeMessage::say(std::ostream& out) {
  // exchange sets the flag and returns its old value, so only the first caller across all threads
  // sees false and prints.
  if (!said_.exchange(true)) out << text_ << std::endl;
}

bool sandboxingWith(int abi, bool switchedOff, OneTimeMessage& notice, std::ostream& out) {
  // The switch is checked first, so a switched-off run never prints the notice.
  if (switchedOff) return false;
  if (abi >= kLandlockAbiNeeded) return true;
  notice.say(out);
  return false;
}

bool sandboxing() {
  return sandboxingWith(landlockAbi(), noSandbox(), unavailableNotice(), std::cerr);
}

}  // namespace fz
