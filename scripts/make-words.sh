#!/usr/bin/env bash
# Makes the games' English dictionary from SCOWL's word lists (Debian's scowl package):
# every lower-case word of 2 to 28 letters a to z, sorted and unique, one per line, gzipped,
# and a copy of the lists' copyright note beside it.
# Usage: make-words.sh OUT.txt.gz OUT-NOTICE COPYRIGHT LIST...
# Both outputs are written under temporary names and renamed into place, so a build that is
# cut off leaves the old files or none, never half of one.
set -euo pipefail
out="${1:?usage: make-words.sh OUT.txt.gz OUT-NOTICE COPYRIGHT LIST...}"
notice="${2:?missing the notice output}"
copyright="${3:?missing the copyright note}"
shift 3
[ $# -gt 0 ] || { echo "make-words.sh: no word lists given" >&2; exit 1; }
for list in "$copyright" "$@"; do
  [ -r "$list" ] || { echo "make-words.sh: cannot read $list (install the scowl package)" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")" "$(dirname "$notice")"
tmp_out="$out.tmp.$$"
tmp_notice="$notice.tmp.$$"
trap 'rm -f "$tmp_out" "$tmp_notice"' EXIT

export LC_ALL=C
cat -- "$@" | tr -d '\r' | grep -xE '[a-z]{2,28}' | sort -u | gzip -9 -n > "$tmp_out"
cp -- "$copyright" "$tmp_notice"
mv -f -- "$tmp_notice" "$notice"
mv -f -- "$tmp_out" "$out"
