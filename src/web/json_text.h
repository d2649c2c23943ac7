// Encoding JSON for the wire.
#pragma once

#include <string>

#include "util/json.h"

namespace fz {

// Compact JSON; invalid UTF-8 in strings (a file name, say) becomes U+FFFD rather than an
// exception.
inline std::string encodeJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Seconds since 1970-01-01 UTC with microsecond precision.
double unixSecondsNow();

}  // namespace fz
