#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite on the
# normal build, then the unit tests again on a build with the address and
# undefined-behaviour sanitizers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/build.sh" "$root/build-asan" -DFIZZMOOT_SANITIZE=ON
(cd "$root/build-asan" && ctest --output-on-failure -L unit -j 2)
(cd "$root/build" && ctest --output-on-failure -j 2)
