/*
 * Checks that badgeProgress turns a badge from 0% to 100% into a fraction from 0 to 1, and gives
 * nullopt for anything else, such as a missing sign, a space, or a value over 100.
 */
#include <gtest/gtest.h>

#include "app/shell/gtk/launcher_entry.h"

namespace fz {
namespace {

TEST(LauncherEntry, ReadsThePercentOfABadge) {
  struct Case {
    const char* badge;
    std::optional<double> progress;
  };
  const Case cases[] = {
      {"50%", 0.5},          {"0%", 0.0},           {"100%", 1.0},           {"7%", 0.07},
      {"", std::nullopt},    {"%", std::nullopt},   {"101%", std::nullopt},  {"50", std::nullopt},
      {"-5%", std::nullopt}, {"5 %", std::nullopt}, {"1000%", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badge);
    EXPECT_EQ(badgeProgress(c.badge), c.progress);
  }
}

}  // namespace
}  // namespace fz
