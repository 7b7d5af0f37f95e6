#!/usr/bin/env bash
# Installs the optional packages of `make bench` (scripts/bench-packages.txt) that are
# missing. They are nice to have, not needed: when they cannot be installed this says so and
# succeeds all the same, and the benchmarks leave out what needs them.
set -uo pipefail

list="$(dirname "$0")/bench-packages.txt"
missing=()
while read -r p; do
  [[ -z "$p" || "$p" == \#* ]] && continue
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done < "$list"

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing the optional benchmark packages: ${missing[*]}"
run_root=()
if [[ $(id -u) -ne 0 ]]; then
  run_root=(sudo)
fi
if ! { "${run_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
       "${run_root[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -q --no-install-recommends "${missing[@]}"; }; then
  echo "Could not install ${missing[*]}: the benchmarks go on without them."
fi
exit 0
