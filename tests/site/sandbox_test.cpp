/*
 * Checks when helpers run sandboxed: only with a Landlock ABI of at least 4 and the no-sandbox
 * switch off. It also checks that the notice about running unsandboxed is written once per
 * OneTimeMessage, and not at all when the switch is on.
 */
#include "site/sandbox.h"

#include <sstream>

#include <gtest/gtest.h>

namespace fz {
namespace {

TEST(Sandboxing, NeedsLandlockFourAndTheSwitchOff) {
  struct Case {
    int abi;
    bool switchedOff;
    bool boxed;
    bool told;
  };
  // Each row holds the ABI, the switch, whether helpers are boxed, and whether the notice was
  // printed. An ABI of 3 or less with the switch off prints the notice. With the switch on nothing
  // is printed, even at ABI 0.
  const Case cases[] = {
      {0, false, false, true}, {3, false, false, true}, {4, false, true, false},
      {7, false, true, false}, {0, true, false, false}, {7, true, false, false},
  };
  for (const Case& c : cases) {
    OneTimeMessage notice(kNoSandboxMessage);
    std::ostringstream out;
    EXPECT_EQ(sandboxingWith(c.abi, c.switchedOff, notice, out), c.boxed) << c.abi;
    EXPECT_EQ(out.str(), c.told ? std::string(kNoSandboxMessage) + "\n" : "") << c.abi;
  }
}

// Two refusals through one OneTimeMessage and one stream still produce a single line.
TEST(Sandboxing, TellsOnlyOnce) {
  OneTimeMessage notice(kNoSandboxMessage);
  std::ostringstream out;
  EXPECT_FALSE(sandboxingWith(3, false, notice, out));
  EXPECT_FALSE(sandboxingWith(0, false, notice, out));
  EXPECT_EQ(out.str(),
            "This kernel lacks Landlock 4: Fizzmoot runs its helpers without the sandbox.\n");
}

TEST(Sandboxing, TheSwitchTurnsItOff) {
  setNoSandbox(true);
  EXPECT_TRUE(noSandbox());
  EXPECT_FALSE(sandboxing());
  setNoSandbox(false);
  EXPECT_FALSE(noSandbox());
  // With the switch off the answer follows the running kernel's own ABI, so this check holds on
  // kernels with or without Landlock.
  EXPECT_EQ(sandboxing(), landlockAbi() >= kLandlockAbiNeeded);
}

}  // namespace
}  // namespace fz
