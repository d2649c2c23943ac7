// Waiting out the delay before an unlock attempt. The App waits on its own clock, which its
// end cuts short; tests give a sleeper that records the delays and passes no time.
#pragma once

#include "app/jobs.h"

namespace fz {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Returns after `delay`, or sooner when the sleeper's owner ends. Called from any thread
  // but the App's job loop.
  virtual void sleep(Clock::duration delay) = 0;
};

}  // namespace fz
