// Encoding JSON for the wire.
#pragma once

#include <string>

#include "util/json.h"

namespace fz {

// Seconds since 1970-01-01 UTC with microsecond precision.
double unixSecondsNow();

}  // namespace fz
