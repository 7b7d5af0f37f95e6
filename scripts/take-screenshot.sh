#!/usr/bin/env bash
# Renews docs/screenshot.png: the player window on a virtual X display of its own, playing the
# demo song on SDL's dummy audio device (nothing is heard), with the pointer resting on the
# Stop button so that its hint and its label show.
#
# Usage: scripts/take-screenshot.sh [BUILD_DIR]     (default: build; kelvran is built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
title='Untitled - KELVRAN powered by veltrona'
# Another "convert" may stand earlier on the PATH: ImageMagick's are called by full path.
convert=/usr/bin/convert
import=/usr/bin/import

./scripts/install-deps.sh screenshot
if [[ ! -x $build/bin/kelvran ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target kelvran
fi

work=$(mktemp -d)
xvfb=
kelvran=
cleanup() {
  local status=$?
  set +e
  [[ -n $kelvran ]] && kill "$kelvran" 2>/dev/null && wait "$kelvran" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 800x500x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

mkdir -m 700 "$work/runtime"
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy \
  QT_QPA_PLATFORM=xcb "$build/bin/kelvran" demo/demo-song.mid >"$work/log" 2>&1 &
kelvran=$!
window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
sleep 2  # the song has started: Play is greyed, Stop lit

# The Stop button is where its red square is.
"$import" -window root "$work/first.png"
square=$("$convert" "$work/first.png" -fill black +opaque '#FF0000' -trim -format '%w %h %X %Y' info:)
read -r width height x y <<<"$square"
xdotool mousemove $((x + width / 2)) $((y + height / 2))
sleep 0.2
xdotool mousemove $((x + width / 2 + 1)) $((y + height / 2))
sleep 1.5  # the label comes after one second

eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p docs
"$import" -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/screenshot.png
echo "docs/screenshot.png: ${WIDTH} x ${HEIGHT}"
