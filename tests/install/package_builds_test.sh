#!/usr/bin/env bash
# Builds the project as a distribution packages it, twice, each in a folder of its own:
# "package" without tests (BUILD_TESTING=OFF, GoogleTest, Qt Test and Google Benchmark hidden)
# and "headless" without Qt as well, and with the shared library alone (BUILD_SHARED_LIBS=ON).
# Each is installed with DESTDIR for the prefix /usr, and
# then:
# - no installed file names the source folder or a build folder;
# - the files both builds install are identical, though built in different folders;
# - each build left out what it should, said so, and built no test or benchmark program;
# - the AppStream metadata and the desktop entries validate, and the metadata's newest
#   release is the project's version;
# - the installed veltrona renders a song with the installed default instrument set.
# The build folders are kept between runs, so that a second run only builds what changed.
#
# Usage: package_builds_test.sh SOURCE_DIR WORK_DIR VERSION
set -euo pipefail

source_dir=$(realpath "$1")
work=$2
version=$3
mkdir -p "$work"
work=$(realpath "$work")
jobs=$(nproc)
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# build NAME CMAKE_OPTIONS...: configures, builds and installs into $work/NAME/root; the
# configure output is kept in $work/NAME/configure.log.
build() {
  local name=$1
  shift
  local folder=$work/$name
  echo "== $name: configure, build and install (options: $*)"
  mkdir -p "$folder"
  cmake -S "$source_dir" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "$@" >"$folder/configure.log" 2>&1 ||
    { cat "$folder/configure.log"; return 1; }
  cmake --build "$folder/build" -j "$jobs" >"$folder/build.log" 2>&1 ||
    { tail -50 "$folder/build.log"; return 1; }
  rm -rf "$folder/root"
  DESTDIR=$folder/root cmake --install "$folder/build" >"$folder/install.log" 2>&1 ||
    { cat "$folder/install.log"; return 1; }
}

build package
build headless -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DBUILD_SHARED_LIBS=ON

package=$work/package/root
headless=$work/headless/root

echo "== what each build made and installed"
for file in usr/bin/veltrona usr/bin/kelvran usr/bin/kelvran-open \
  usr/lib/*/libveltrona.so.0 usr/lib/*/libveltrona.a usr/share/kelvran/kelvran.cfg \
  usr/share/doc/kelvran/COPYING usr/share/metainfo/org.vorlagh.kelvran.metainfo.xml \
  usr/share/applications/kelvran.desktop usr/share/icons/hicolor/scalable/apps/kelvran.svg \
  usr/share/icons/hicolor/{48x48,64x64,128x128,256x256}/apps/kelvran.png; do
  # shellcheck disable=SC2086  # the library folder's pattern
  compgen -G "$package/$file" >/dev/null || fail "package: $file not installed"
done
for file in usr/bin/veltrona usr/lib/*/libveltrona.so.0 usr/share/kelvran/kelvran.cfg \
  usr/share/doc/kelvran/COPYING usr/share/man/man1/veltrona.1; do
  compgen -G "$headless/$file" >/dev/null || fail "headless: $file not installed"
done
for file in usr/bin/kelvran usr/bin/kelvran-open usr/share/applications \
  usr/share/man/man1/kelvran.1 usr/share/man/man1/kelvran-open.1 usr/share/metainfo \
  usr/share/icons; do
  [[ ! -e $headless/$file ]] || fail "headless: $file installed without Qt"
done
! compgen -G "$headless/usr/lib/*/libveltrona.a" >/dev/null ||
  fail "headless: the static library installed with BUILD_SHARED_LIBS=ON"
grep -q "Not built: the player window kelvran, the browser plug-in and kelvran-open" \
  "$work/headless/configure.log" || fail "headless: the configuration does not say what it left out"
for name in package headless; do
  grep -q "Not built: the tests and the benchmarks" "$work/$name/configure.log" ||
    fail "$name: the configuration does not say that the tests are left out"
  programs=$(find "$work/$name/build" -type f -executable \
    \( -name '*_test' -o -name 'bench_*' -o -name '*_fuzz' \) | head -5)
  [[ -z $programs ]] || fail "$name: test programs built without BUILD_TESTING: $programs"
done

echo "== no installed file names the folders of the build"
for root in "$package" "$headless"; do
  for folder in "$source_dir" "$work"; do
    named=$({ grep -rlF --binary-files=text "$folder" "$root" || true; } |
      sed "s|^$root/||" | tr '\n' ' ')
    [[ -z $named ]] || fail "${root#"$work"/} names $folder in: $named"
  done
done

echo "== the files both builds install are identical"
common=0
while IFS= read -r -d '' file; do
  relative=${file#"$headless"/}
  # The CMake package lists the libraries installed, which BUILD_SHARED_LIBS chose.
  [[ $relative != */cmake/veltrona/veltronaTargets*.cmake ]] || continue
  if [[ ! -e $package/$relative && ! -L $package/$relative ]]; then
    fail "$relative: installed only without Qt"
  elif ! cmp -s "$file" "$package/$relative"; then
    fail "$relative differs between the two builds"
  fi
  common=$((common + 1))
done < <(find "$headless" \( -type f -o -type l \) -print0)
echo "$common files compared"
[[ $common -gt 10 ]] || fail "only $common files installed without Qt"

echo "== AppStream metadata and desktop entries"
metainfo=$package/usr/share/metainfo/org.vorlagh.kelvran.metainfo.xml
if [[ -f $metainfo ]]; then
  appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejects $metainfo"
  newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
  [[ $newest == "$version" ]] || fail "the metadata's newest release is $newest, not $version"
fi
for entry in "$package"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
done

echo "== the installed veltrona renders with the installed default instrument set"
if [[ -d /usr/share/midi/freepats ]]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for root in "$package" "$headless"; do
    (cd "$scratch" &&
      "$root/usr/bin/veltrona" -Ow -o song.wav "$source_dir/demo/demo-song.mid" >log 2>&1) ||
      { cat "$scratch/log"; fail "$root/usr/bin/veltrona could not render the demo song"; }
    [[ $(stat -c %s "$scratch/song.wav" 2>/dev/null || echo 0) -gt 100000 ]] ||
      fail "$root/usr/bin/veltrona wrote no song"
    rm -f "$scratch/song.wav"
  done
else
  echo "(the freepats patches are not installed: not tried)"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed; the builds are in $work"
  exit 1
fi
echo "All checks passed."
