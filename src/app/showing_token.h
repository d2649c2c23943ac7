// The token of a showing: the milliseconds since 1970 when the item began, made larger than
// the last one of this run when the clock gives the same millisecond again or was set back,
// so that guests always see a new showing as new.
#pragma once

#include <cstdint>

namespace fz {

int64_t nextShowingToken(int64_t last, int64_t nowMillis);

}  // namespace fz
