// Finishing an erase once the application has gone: a small shell script waits for our
// process to end, deletes what is left of our files, and starts the program again.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fz {

struct CleanUp {
  pid_t pid = -1;     // the script's process, for a caller that wants to wait for it
  std::string error;  // why it couldn't start; empty when it did
};

// Starts "/bin/sh -c" with the clean-up script in a session of its own, with no descriptor
// of ours (standard streams on /dev/null). It polls `waitFor` every 0.2 s until that process
// is gone (a zombie counts as gone), removes each of `paths` with everything inside, then,
// when `program` is not empty, replaces itself with `program`. Returns at once.
CleanUp afterErase(pid_t waitFor, const std::string& program,
                   const std::vector<std::string>& paths);

}  // namespace fz
