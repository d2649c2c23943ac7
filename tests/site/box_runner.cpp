// Acts as our executable does when started with "--box": the box tests start programs
// through it.
#include <cstring>

#include "site/run_boxed.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--box") == 0) return fz::runBoxed(argc, argv);
  return 2;
}
