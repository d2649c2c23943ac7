#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests on a build with
# the address and undefined-behaviour sanitizers, then the whole suite on the normal build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build-asan" unit_tests -DFIZZMOOT_SANITIZE=ON
(cd "$root/build-asan" && ctest --output-on-failure -L unit -j 2)
bash "$root/scripts/build.sh" "$root/build" all
(cd "$root/build" && ctest --output-on-failure -j 2)
