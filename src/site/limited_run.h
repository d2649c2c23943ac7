// Resource limits for a program we start on content we don't control, and the runner behind
// the hidden "--limits" argument of our executable, which applies them when no box does.
#pragma once

#include <cstdint>
#include <string>

namespace fz {

inline constexpr const char* kLimitsArgument = "--limits";

// Limits the data segment (RLIMIT_DATA) and every written file (RLIMIT_FSIZE) of the calling
// process and what it executes, and asks the kernel to kill it when the thread that started
// it ends. An error text, empty on success.
std::string limitSelf(uint64_t dataBytes, uint64_t fileBytes);

// argv: <executable> "--limits" <data bytes> <file bytes> "--" <program> <arguments...>.
// limitSelf, then executes the program. On failure it prints the reason to standard error and
// returns 126.
int runLimited(int argc, char** argv);

}  // namespace fz
