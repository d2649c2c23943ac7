#!/usr/bin/env bash
# Runs the tests of one build tree, FIZZMOOT_TEST_JOBS (default 2) at a time, keeping a JUnit
# report of the run in TREE/Testing/junit.xml (the test command reads the slowest tests from it).
# Usage: ctest.sh TREE [ctest arguments...]
set -euo pipefail
tree=$1
shift
cd "$tree"
rm -f Testing/junit.xml
exec ctest --output-on-failure -j "${FIZZMOOT_TEST_JOBS:-2}" --output-junit Testing/junit.xml "$@"
