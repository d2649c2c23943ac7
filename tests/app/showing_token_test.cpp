// Showing tokens grow strictly within a run, whatever the clock does.
#include <gtest/gtest.h>

#include "app/showing_token.h"

namespace fz {
namespace {

TEST(ShowingToken, GrowsStrictlyWhateverTheClockSays) {
  struct Case {
    const char* name;
    int64_t last, now, want;
  };
  for (const Case& c : std::vector<Case>{
           {"first of the run", 0, 1700000000000, 1700000000000},
           {"later millisecond", 1700000000000, 1700000000500, 1700000000500},
           {"same millisecond", 1700000000000, 1700000000000, 1700000000001},
           {"clock set back", 1700000000000, 1690000000000, 1700000000001},
       })
    EXPECT_EQ(nextShowingToken(c.last, c.now), c.want) << c.name;
}

}  // namespace
}  // namespace fz
