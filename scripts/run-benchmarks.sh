#!/usr/bin/env bash
# Runs the benchmark programs of a release build (make bench):
#     scripts/run-benchmarks.sh BUILD_DIR SONG_FOLDER
# The songs are not part of the project. Without them the song benchmarks are left out and
# the run ends with a failure after the others.
set -euo pipefail

build=${1:?usage: run-benchmarks.sh BUILD_DIR SONG_FOLDER}
songs=${2:?usage: run-benchmarks.sh BUILD_DIR SONG_FOLDER}
bin="$build/bin"

have_songs=1
if ! compgen -G "$songs/*.mid" > /dev/null; then
  have_songs=0
  echo "The benchmark songs are missing: no MIDI files in \"$songs\"."
  echo "They are not part of the project; give their folder with make bench SONGS=<folder>."
  echo "Only the inner loops and the patch loading are timed."
fi

echo
echo "== Inner loops (CPU nanoseconds per output value)"
"$bin/bench_inner_loops" --benchmark_min_time=0.3

echo
echo "== Loading every instrument of the default set"
"$bin/bench_patch_loading"

if [[ $have_songs -eq 0 ]]; then
  exit 2
fi

echo
echo "== The songs rendered in one process"
engine_figures=$("$bin/bench_render" "$songs")
echo "$engine_figures"
# With the 40 voices the engine had by default before they rose to 256: the same work as a
# build of that time does with its defaults, for comparing the two.
echo
forty_figures=$("$bin/bench_render" --voices 40 "$songs")
echo "At 40 voices: real-time factor of the rendering alone" \
  "$(sed -n 's/^real-time factor of the rendering alone: //p' <<< "$forty_figures")"

# The same songs through the library's API, pulled into the caller's buffers of 4096 frames
# (the engine's block) and of 256 frames (many more calls), beside the engine's own loop.
echo
echo "== The songs rendered through libveltrona"
library_figures=$("$bin/bench_library" "$songs")
echo "$library_figures"
small_buffer_figures=$("$bin/bench_library" --buffer 256 "$songs")
rendering_alone() { sed -n 's/^real-time factor of the rendering alone: //p'; }
echo
echo "Rendering alone, times real time: the engine's song loop $(rendering_alone <<< "$engine_figures"),"
echo "libveltrona with 4096-frame buffers $(rendering_alone <<< "$library_figures"),"
echo "with 256-frame buffers $(rendering_alone <<< "$small_buffer_figures")."

echo
echo "== libveltrona from several threads"
"$bin/bench_threads" "$songs"

echo
echo "== The veltrona program, one process per song, beside FluidSynth"
"$bin/bench_command" --veltrona "$bin/veltrona" "$songs"
