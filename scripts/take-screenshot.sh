#!/usr/bin/env bash
# Renews the pictures of the player in docs/: the main window playing the demo song from a play
# list of three on SDL's dummy audio device (nothing is heard), with its title, time, position
# slider and list, at scale 1 (screenshot.png) and at scale 2 (screenshot-scale2.png); the
# Properties dialog (properties.png); and the License box (license.png). They are taken on a
# virtual X display of their own with a window manager, so that the windows have the frames and
# titles a desktop gives them.
#
# Usage: scripts/take-screenshot.sh [BUILD_DIR]     (default: build; kelvran is built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
main_title='KELVRAN$'
# Another "convert" may stand earlier on the PATH: ImageMagick's are called by full path.
import=/usr/bin/import

./scripts/install-deps.sh
./scripts/install-deps.sh screenshot
if [[ ! -x $build/bin/kelvran ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target kelvran
fi

work=$(mktemp -d)
xvfb=
manager=
kelvran=
cleanup() {
  local status=$?
  set +e
  [[ -n $kelvran ]] && kill "$kelvran" 2>/dev/null && wait "$kelvran" 2>/dev/null
  [[ -n $manager ]] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# The window manager, with its default configuration, has taken the display once it names
# itself on the root window.
mkdir "$work/openbox"
XDG_CONFIG_HOME="$work/openbox" openbox >"$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# A window with its frame, as the screen shows it.
photograph() {
  local info x y width height left right top bottom
  info=$(xwininfo -id "$1")
  x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  width=$(awk '/Width:/ {print $NF}' <<<"$info")
  height=$(awk '/Height:/ {print $NF}' <<<"$info")
  read -r left right top bottom <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  "$import" -window root \
    -crop "$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))" \
    +repage "$2"
  echo "$2: $(identify -format '%w x %h' "$2")"
}

# The player with a list of three songs, the first playing; a fresh settings folder each time.
cp demo/demo-song.mid "$work/Evening Walk.mid"
cp demo/demo-song.mid "$work/Morning Light.mid"
mkdir -m 700 "$work/runtime"
start_player() {  # scale
  rm -rf "$work/config"
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy \
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$1" "$build/bin/kelvran" demo/demo-song.mid \
    "$work/Evening Walk.mid" "$work/Morning Light.mid" >"$work/log" 2>&1 &
  kelvran=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "$main_title" | head -n 1)
  sleep 6  # some seconds of the song have been heard
}
stop_player() {
  kill "$kelvran"
  wait "$kelvran" 2>/dev/null || true
  kelvran=
}

mkdir -p docs
start_player 2
photograph "$window" docs/screenshot-scale2.png
stop_player

start_player 1
photograph "$window" docs/screenshot.png

xdotool windowfocus --sync "$window"
xdotool key ctrl+p
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Properties$' | head -n 1)
sleep 0.5
photograph "$dialog" docs/properties.png
xdotool windowfocus --sync "$dialog"
xdotool key Escape
sleep 0.5

# Help, License.
xdotool windowfocus --sync "$window"
xdotool key alt+h
sleep 0.3
xdotool key l
box=$(timeout 10 xdotool search --sync --onlyvisible --name '^KELVRAN License$' | head -n 1)
sleep 0.5
photograph "$box" docs/license.png
xdotool windowfocus --sync "$box"
xdotool key Escape
