// Whether outside programs run boxed: the kernel must offer Landlock ABI 4 (file and TCP
// port rules), and the no-sandbox setting must be off.
#pragma once

#include <atomic>
#include <ostream>
#include <string>

namespace fz {

// The lowest Landlock ABI whose rules the box needs (TCP bind and connect came with 4).
inline constexpr int kLandlockAbiNeeded = 4;

// "This kernel lacks Landlock 4: Fizzmoot runs its helpers without the sandbox."
extern const char* const kNoSandboxMessage;

// The process-wide no-sandbox switch: a copy of the setting, made each time hosting starts.
// Safe from any thread.
void setNoSandbox(bool off);
bool noSandbox();

// The Landlock ABI version the kernel offers, 0 when it has none.
int landlockAbi();

// A message printed at most once, however many threads ask.
class OneTimeMessage {
 public:
  explicit OneTimeMessage(std::string text) : text_(std::move(text)) {}
  void say(std::ostream& out);

 private:
  std::string text_;
  std::atomic<bool> said_{false};
};

// The choice itself: false with the switch on; true with Landlock `abi` of at least 4;
// otherwise false, after `notice` tells `out` (once).
bool sandboxingWith(int abi, bool switchedOff, OneTimeMessage& notice, std::ostream& out);

// sandboxingWith this kernel, the process-wide switch, and standard error.
bool sandboxing();

}  // namespace fz
