#!/usr/bin/env bash
# How long the test command takes, phase by phase, for this checkout and for an older one
# measured the same way on the same machine:
#   fresh     set-up, sanitizer build, sanitizer tests, build, tests, from a clean clone
#             with an empty compiler cache;
#   warm      the same again in a new clone, the compiler cache kept;
#   one-file  a change to one .cpp file of src/web/ until its unit tests have run.
#
#   bench/build.sh [BEFORE_REV] [which]
#     BEFORE_REV  the older commit to compare with (default: FIZZMOOT_BENCH_BEFORE, else the
#                 parent of the commit that brought this script)
#     which       "both" (default), "before" or "after"
# Figures go to bench-results/build-<rev>.txt (kept between runs, so that "before" and
# "after" can be measured at different times) and are printed side by side at the end.
# Each run takes as long as the test command itself, up to three times: start it in the
# background on an otherwise idle machine. Debian packages count as installed: their
# download and install time is the same before and after.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
results=${FIZZMOOT_BENCH_RESULTS:-$root/bench-results}
mkdir -p "$results"

intro=$(git -C "$root" log --format=%H --diff-filter=A -1 -- bench/build.sh 2>/dev/null || true)
before=${1:-${FIZZMOOT_BENCH_BEFORE:-${intro:+$intro~1}}}
which=${2:-both}
[ -n "$before" ] || { echo "name the older commit: bench/build.sh REV" >&2; exit 2; }
before=$(git -C "$root" rev-parse --short "$before")
after=$(git -C "$root" rev-parse --short HEAD)

work=$(mktemp -d "${TMPDIR:-/tmp}/fizzmoot-build-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# phase NAME COMMAND...: runs the command in the current folder, appends "NAME SECONDS".
phase() {
  local name=$1 t0 t1
  shift
  t0=$(now)
  if ! "$@" >>"$log" 2>&1; then
    echo "  $name failed; its output: $log" >&2
    tail -20 "$log" >&2
    exit 1
  fi
  t1=$(now)
  awk -v n="$name" -v a="$t0" -v b="$t1" 'BEGIN { printf "%s %.0f\n", n, b - a }' >>"$out"
  tail -1 "$out" | awk '{ printf "  %-16s %6d s\n", $1, $2 }'
}

# The five phases of the test command, as its script ran them at that commit.
full_run() {
  local tag=$1
  phase "$tag-setup" bash scripts/setup.sh
  phase "$tag-asan-build" bash scripts/build.sh build-asan unit_tests -DFIZZMOOT_SANITIZE=ON
  phase "$tag-asan-tests" bash -c 'cd build-asan && ctest -L unit -j 2'
  phase "$tag-build" bash scripts/build.sh build all
  phase "$tag-tests" bash -c 'cd build && ctest -j 2'
}

# A real change (not a comment, which a cache could see through) to one file of src/web/,
# then its unit tests.
one_file() {
  local file=src/web/guest_text.cpp
  printf '\nnamespace {\n[[maybe_unused]] const int kBenchEdit%s = %s;\n}\n' "$RANDOM" "$RANDOM" >>"$file"
  phase "one-file" bash -c 'cmake --build build --target test_web -j 2 && build/tests/test_web'
  git checkout -q -- "$file"
}

measure() {
  local rev=$1 cache="$work/ccache-$1"
  out="$results/build-$rev.txt"
  log="$work/$rev.log"
  : >"$out"
  echo "== $rev: $(git -C "$root" log --format=%s -1 "$rev")"
  mkdir -p "$cache"
  export CCACHE_DIR=$cache
  git clone -q --no-local "$root" "$work/fresh-$rev"
  git -C "$work/fresh-$rev" checkout -q "$rev"
  (cd "$work/fresh-$rev" && full_run fresh && one_file)
  rm -rf "$work/fresh-$rev"
  if ! git -C "$root" grep -q ccache "$rev" -- CMakeLists.txt cmake; then
    echo "  (no compiler cache at $rev: a warm run is a fresh one)"
    return
  fi
  git clone -q --no-local "$root" "$work/warm-$rev"
  git -C "$work/warm-$rev" checkout -q "$rev"
  (cd "$work/warm-$rev" && full_run warm)
  rm -rf "$work/warm-$rev" "$cache"
}

case "$which" in
  both) measure "$before"; measure "$after" ;;
  before) measure "$before" ;;
  after) measure "$after" ;;
  *) echo "which: both, before or after" >&2; exit 2 ;;
esac

# Side by side, with totals per run.
figure() { awk -v k="$1" '$1 == k { print $2 }' "$2" 2>/dev/null; }
printf '\n%-18s %10s %10s %8s\n' "phase" "$before" "$after" "after/before"
for run in fresh warm; do
  for p in setup asan-build asan-tests build tests; do
    b=$(figure "$run-$p" "$results/build-$before.txt")
    a=$(figure "$run-$p" "$results/build-$after.txt")
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { print (a != "" && b > 0) ? sprintf("%.2f", a / b) : "-" }')
    printf '%-18s %9ss %9ss %8s\n' "$run-$p" "${b:--}" "${a:--}" "$ratio"
  done
  tb=$(awk -v r="$run-" 'index($1, r) == 1 { s += $2 } END { print s + 0 }' "$results/build-$before.txt" 2>/dev/null || echo 0)
  ta=$(awk -v r="$run-" 'index($1, r) == 1 { s += $2 } END { print s + 0 }' "$results/build-$after.txt" 2>/dev/null || echo 0)
  awk -v r="$run total" -v a="$ta" -v b="$tb" 'BEGIN { printf "%-18s %8.1fm %8.1fm\n", r, b / 60, a / 60 }'
done
b=$(figure one-file "$results/build-$before.txt"); a=$(figure one-file "$results/build-$after.txt")
printf '%-18s %9ss %9ss\n' "one-file" "${b:--}" "${a:--}"
echo "goals: fresh total 30 min, warm total under 8 min, one-file under 2 min (2 cores)"
