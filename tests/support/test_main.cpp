// The entry of every test program. The code under test starts outside programs in a box
// through the running executable ("--box"), and guests' site processes as the running
// executable ("--site"), so a test program answers both as the application does.
#include <gtest/gtest.h>

#include "site/process/hidden_roles.h"

int main(int argc, char** argv) {
  if (std::optional<int> code = fz::runHiddenRole(argc, argv)) return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
