// Locks the calling process (and whatever it executes) into a box's file and TCP port
// rules with Landlock, through its system calls.
#pragma once

#include <string>

#include "site/box_rules.h"

namespace fz {

// Needs Landlock ABI 4 or later (`abi`, as landlockAbi() reports it). Sets no_new_privs.
// Paths that don't exist (or can't be reached) get no rule. Returns an error text, empty on
// success; on failure the process may be partly locked already and must not go on to run the
// program.
std::string applyLandlock(const BoxRules& rules, int abi);

}  // namespace fz
