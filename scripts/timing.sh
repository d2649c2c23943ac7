# Sourced by the test command: times its phases and, at the end, prints each phase's time
# and the slowest tests of the build trees it ran.
#   phase NAME COMMAND...   runs the command, noting how long it took (a failure stops there)
#   timing_report TREE...   prints the phases, then the ten slowest tests of the trees

timing_phases=()

phase() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  timing_phases+=("$name|$((SECONDS - start))|$status")
  return "$status"
}

timing_report() {
  local total=0 row name secs status
  echo
  echo "Time per phase:"
  for row in "${timing_phases[@]}"; do
    IFS='|' read -r name secs status <<<"$row"
    total=$((total + secs))
    printf '  %-18s %4dm%02ds%s\n' "$name" $((secs / 60)) $((secs % 60)) \
      "$([ "$status" = 0 ] || echo "  (failed)")"
  done
  printf '  %-18s %4dm%02ds\n' "all" $((total / 60)) $((total % 60))
  python3 "$(dirname "${BASH_SOURCE[0]}")/slowest_tests.py" "$@" || true
}
