// The parts of the system every boxed program may reach: shared libraries, fonts, and a
// few devices.
#pragma once

#include <string>
#include <vector>

namespace fz {

enum class SystemAccess {
  runAndRead,  // the dynamic loader and shared libraries
  read,        // fonts and the loader's cache
  readWrite,   // /dev/null
};

struct SystemPath {
  std::string path;
  SystemAccess access;
};

// The paths that exist on this machine, resolved (/lib is /usr/lib on most systems).
std::vector<SystemPath> systemPaths();

}  // namespace fz
