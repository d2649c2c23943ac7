// Children of an earlier run that lost their parent: found in `ps` and stopped.
#pragma once

#include <string>
#include <vector>

#include "util/logger.h"

namespace fz {

struct Leftover {
  int pid = 0;
  std::string program;  // the last path element of the command's first word
};

// The leftovers among `ps -axo pid=,ppid=,command=` lines: orphans (parent 1) that are
// a media server of a host folder, or a tunnel client to the guest port.
std::vector<Leftover> findLeftovers(const std::string& psOutput, int httpPort);

// Stops the leftovers, then removes host folders no running command names.
void killLeftovers(int httpPort, const Logger& log);

}  // namespace fz
