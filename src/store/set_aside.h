// Moving a locked party file out of the way when the host starts over: it keeps its bytes
// under a name that says when it was set aside, and never takes another file's place.
#pragma once

#include <ctime>
#include <string>

namespace fz {

struct SetAside {
  std::string path;   // where the file went
  std::string error;  // empty on success
};

// Moves the party file at `path` to its name less ".sqlite", then " (locked YYYY-MM-DD HH.MM)"
// in local time `at`, then ".sqlite"; " 2", " 3", ... go before ".sqlite" while that name is
// taken. A rollback journal beside the file goes along under the new name.
SetAside setAside(const std::string& path, const std::tm& at);

}  // namespace fz
