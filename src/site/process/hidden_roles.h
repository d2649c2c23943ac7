// The hidden roles of every program that starts boxes or site processes through its own
// executable: "--box ..." runs a program in a box, "--limits ..." runs a tool under its
// resource limits, "--site" serves guests.
#pragma once

#include <optional>

namespace fz {

// The exit code when the arguments ask for a hidden role, once it has run; nothing otherwise.
std::optional<int> runHiddenRole(int argc, char** argv);

}  // namespace fz
