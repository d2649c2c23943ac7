#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test once: the unit tests on a build with
# the address and undefined-behaviour sanitizers, then the live and browser tests on the
# normal build.
# At the end, passed or not, it prints how long each phase took and the slowest tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/timing.sh"
trap 'timing_report "$root/build-asan" "$root/build"' EXIT

# The sanitizer tree compiles with Clang where it can link a sanitized program (twice as fast
# as GCC for sanitized code without optimisation), else with the default compiler.
sanitizer_tree() {
  local compilers=()
  if command -v clang >/dev/null && command -v clang++ >/dev/null &&
     echo 'int main() {}' | clang++ -fsanitize=address,undefined -x c++ - -o /dev/null 2>/dev/null; then
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fi
  bash "$root/scripts/build.sh" "$root/build-asan" unit_tests -DFIZZMOOT_SANITIZE=ON "${compilers[@]}"
}

phase set-up bash "$root/scripts/setup.sh"
phase "sanitizer build" sanitizer_tree
phase "sanitizer tests" bash "$root/scripts/ctest.sh" "$root/build-asan" -L unit
# The normal tree builds and runs the rest: the unit tests have just run, sanitized.
phase build bash "$root/scripts/build.sh" "$root/build" all -DFIZZMOOT_UNIT_TESTS=OFF
# The live and browser tests mostly wait on real time (each uses well under a core), so four
# run at once even on two cores; the few that need the machine to themselves say so.
phase tests env FIZZMOOT_TEST_JOBS="${FIZZMOOT_TEST_JOBS:-4}" \
  bash "$root/scripts/ctest.sh" "$root/build" -LE "unit|bench"
