#!/usr/bin/env bash
# Checks that the engine's folders include one another in one direction only, as the README's
# layout section says:
#     scripts/check-include-layers.sh [SOURCE_DIR]
# Prints every include that points where its folder may not look, and fails if there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The folders each folder may include besides itself (platform/ is open to everyone).
declare -A allowed=(
  [engine/control]=""
  [engine/config]="engine/control"
  [engine/instruments]="engine/config engine/control"
  [engine/midi]="engine/config engine/control"
  [engine/synth]="engine/instruments engine/config engine/control"
  [engine/effects]=""
  [output]="engine/control"
  [engine/playback]="engine/synth engine/midi engine/effects engine/instruments engine/config engine/control output"
  [library]="engine/playback engine/synth engine/midi engine/effects engine/instruments engine/config engine/control output veltrona"
  [engine/driver]="engine/playback engine/synth engine/midi engine/effects engine/instruments engine/config engine/control output"
  [engine/cli]="engine/driver engine/playback engine/synth engine/midi engine/effects engine/instruments engine/config engine/control output"
  [platform]=""
)

# The folder an included path belongs to: engine/<subsystem>, or the top-level folder.
folder_of() {
  case "$1" in
    engine/*) echo "${1%%/*}/$(cut -d/ -f2 <<< "$1")" ;;
    *) echo "${1%%/*}" ;;
  esac
}

failures=0
for folder in "${!allowed[@]}"; do
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [[ -e $file ]] || continue
    while IFS= read -r included; do
      target=$(folder_of "$included")
      [[ $target == "$folder" || $target == platform ]] && continue
      [[ $target == engine/* || $target == output || $target == library || $target == player ||
         $target == plugin || $target == veltrona ]] || continue
      if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
        echo "$file includes $included: $folder may not include $target"
        failures=$((failures + 1))
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
if ((failures > 0)); then
  echo "$failures includes against the layering"
  exit 1
fi
echo "The engine's folders include one another in one direction only."
