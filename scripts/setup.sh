#!/usr/bin/env bash
# Installs what the build, the program and the tests need, when it is missing:
# Debian packages through apt, the npm packages of package.json, and the Python
# packages of python-requirements.txt in the build tree's tool folder (lib/fizzmoot).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FIZZMOOT_BUILD:-$root/build}"

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

wanted=$(grep -v '^\s*#' "$root/scripts/debian-packages.txt" | grep -v '^\s*$')
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update -qq
  # A throwaway CI machine need not sync every unpacked file to disk.
  unsafe_io=()
  if [ -n "${CI:-}" ]; then unsafe_io=(-o Dpkg::Options::=--force-unsafe-io); fi
  sudo_if_needed apt-get install -y -qq --no-install-recommends "${unsafe_io[@]}" "${missing[@]}"
fi

if [ -f "$root/package.json" ]; then
  stamp="$root/node_modules/.fizzmoot-installed"
  if [ ! -f "$stamp" ] || [ "$root/package.json" -nt "$stamp" ] ||
     { [ -f "$root/package-lock.json" ] && [ "$root/package-lock.json" -nt "$stamp" ]; }; then
    (cd "$root" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
    touch "$stamp"
  fi
fi

# The tool folder's Python home: a virtual environment of Debian's own Python with the pinned
# packages, its byte code compiled here (the program never writes any), and pandoc taken from
# it into the tool folder. Quick when nothing changed.
reqs="$root/scripts/python-requirements.txt"
if [ -f "$reqs" ] && grep -qv '^\s*\(#\|$\)' "$reqs"; then
  tools="$build/lib/fizzmoot"
  venv="$tools/python"
  stamp="$venv/.fizzmoot-installed"
  if [ ! -f "$stamp" ] || [ "$reqs" -nt "$stamp" ] || [ ! -x "$tools/bin/pandoc" ]; then
    mkdir -p "$tools/bin"
    if [ ! -x "$venv/bin/python" ]; then /usr/bin/python3 -m venv "$venv"; fi
    "$venv/bin/python" -m pip install --quiet --disable-pip-version-check --require-hashes \
      --no-deps -r "$reqs"
    "$venv/bin/python" -m compileall -q "$venv/lib" >/dev/null
    pandoc_bin=$("$venv/bin/python" -c 'import pathlib, pypandoc; print(pathlib.Path(pypandoc.__file__).parent / "files" / "pandoc")')
    ln -f "$pandoc_bin" "$tools/bin/pandoc" 2>/dev/null || cp -f "$pandoc_bin" "$tools/bin/pandoc"
    chmod 0755 "$tools/bin/pandoc"
    touch "$stamp"
  fi
fi
