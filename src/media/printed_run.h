// Running an outside program for what it prints: standard output and standard error apart.
#pragma once

#include <string>

#include "media/tools.h"
#include "util/process.h"

namespace fz {

struct Printed {
  std::string output;  // standard output only: complaints must not mix into the product
  std::string errors;  // standard error, cut to its limit
  ExitStatus status;
  std::string startError;  // set when the program could not be started
  bool success() const { return startError.empty() && status.success(); }
};

// Runs the command with both streams read to their end while another thread waits for it,
// so that the time limit also ends a program that stops printing. Standard error past
// kMaxErrors bytes is read and dropped.
Printed runPrinted(const Command& command);

inline constexpr size_t kMaxErrors = 64 * 1024;

}  // namespace fz
