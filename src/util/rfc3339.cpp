/*
 * Formats the current time in UTC, to the second, as RFC 3339 text.
 */
#include "util/rfc3339.h"

#include <ctime>

namespace fz {

std::string rfc3339Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace fz
