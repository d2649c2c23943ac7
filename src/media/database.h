// Checking a SQLite database before it is queued.
#pragma once

#include <cstdint>
#include <string>

namespace fz {

struct DatabaseCheck {
  int64_t size = 0;
  std::string complaint;  // "can't open it", "not a SQLite database", "too big to share" or empty
};

DatabaseCheck sqliteSize(const std::string& path);

}  // namespace fz
