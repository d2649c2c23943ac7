// Runs outside programs unboxed for as long as it lives, for tests that stand in a script for
// one: the script needs programs and files its box would refuse.
#pragma once

#include "site/sandbox.h"

namespace fz::test {

class Unboxed {
 public:
  Unboxed() : before_(noSandbox()) { setNoSandbox(true); }
  ~Unboxed() { setNoSandbox(before_); }
  Unboxed(const Unboxed&) = delete;
  Unboxed& operator=(const Unboxed&) = delete;

 private:
  bool before_;
};

}  // namespace fz::test
