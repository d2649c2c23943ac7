/*
 * Picks nowMillis unless it fails to exceed last: last 1000, now 990 gives 1001.
 */
#include "app/showing_token.h"

#include <algorithm>

namespace fz {

int64_t nextShowingToken(int64_t last, int64_t nowMillis) {
  return std::max(nowMillis, last + 1);
}

}  // namespace fz
