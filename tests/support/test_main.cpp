// The entry of every test program. The code under test starts outside programs in a box
// through the running executable ("--box"), and guests' site processes as the running
// executable ("--site"), so a test program answers both as the application does.
#include <gtest/gtest.h>

#include <string_view>

#include "site/box.h"
#include "site/process/site_side.h"
#include "site/run_boxed.h"

int main(int argc, char** argv) {
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == fz::kBoxArgument) return fz::runBoxed(argc, argv);
  if (first == "--site") return fz::siteMain();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
