#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; with the argument
# "fuzz", also those of the fuzz targets (make fuzz), and with "screenshot" those of
# scripts/take-screenshot.sh, which `make test` does not need.
# Does nothing when all of them are present; uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ cmake ninja-build make
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev
  # FLAC and Ogg Vorbis output, found through pkg-config.
  libsndfile1-dev pkg-config
  # The output tests check FLAC and Ogg streams with their own tools (flac -t, ogginfo).
  flac vorbis-tools
  qt6-base-dev
  # X11 and xcb headers: the player sets window properties of its floating frames itself.
  libx11-dev libxcb1-dev
  freepats
  # The player window's test on a virtual X display, driven from the keyboard; xprop reads
  # the properties of its windows.
  xvfb xdotool x11-utils
  # The player as a desktop meets it: a window manager, a session bus of the test's own, and
  # the desktop's media controls (MPRIS) that read and steer it.
  openbox dbus-daemon playerctl
  # (pkg-config, above, also builds the library's example against an installed copy.)
  # The install test reads the manual pages back as a user does, with man's warnings on.
  man-db groff-base
  # PNG icons drawn from the SVG at build time.
  librsvg2-bin
  # The packaging test validates the installed AppStream metadata and desktop entries.
  appstream desktop-file-utils
)
if [[ "${1:-}" == "fuzz" ]]; then
  # clang with libFuzzer and its sanitizer runtimes.
  packages+=(clang libclang-rt-14-dev)
fi
if [[ "${1:-}" == "screenshot" ]]; then
  # import, to photograph the virtual display (the window manager that gives the windows
  # their frames and titles is among the test's packages).
  packages+=(imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
run_root=()
if [[ $(id -u) -ne 0 ]]; then
  run_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run_root[@]}" apt-get update -q
"${run_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
