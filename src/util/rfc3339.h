// Times as RFC 3339 text.
#pragma once

#include <string>

namespace fz {

// Now in UTC, to the second: "2026-03-07T21:05:00Z".
std::string rfc3339Now();

}  // namespace fz
