#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests on a build with
# the address and undefined-behaviour sanitizers, then the whole suite on the normal build.
# At the end, passed or not, it prints how long each phase took and the slowest tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/timing.sh"
trap 'timing_report "$root/build-asan" "$root/build"' EXIT

phase set-up bash "$root/scripts/setup.sh"
phase "sanitizer build" bash "$root/scripts/build.sh" "$root/build-asan" unit_tests -DFIZZMOOT_SANITIZE=ON
phase "sanitizer tests" bash "$root/scripts/ctest.sh" "$root/build-asan" -L unit
phase build bash "$root/scripts/build.sh" "$root/build" all
phase tests bash "$root/scripts/ctest.sh" "$root/build" -LE bench
