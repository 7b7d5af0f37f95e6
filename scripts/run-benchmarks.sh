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
inner_figures=$("$bin/bench_inner_loops" --benchmark_min_time=0.3)
echo "$inner_figures"
# The cost of the gain ramps: a control period's run with a ramp beside one without, and a
# voice whose envelope changes its gains in every period beside one whose gains stay.
per_value() { awk -v name="$1" '$1 == name { print $2 }' <<< "$inner_figures"; }
echo
echo "Ramps of the gains, ns per value: a stereo control period $(per_value controlPeriodRuns/rampPairs)" \
  "(without a ramp $(per_value controlPeriodRuns/constantPairs));" \
  "a stereo voice ramping every period $(per_value mixer/spreadRamping)" \
  "(its gains steady $(per_value mixer/spreadSteady))."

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

# The effects: the same songs with them off, and with every channel sending everything to the
# reverberation and the chorus.
echo
echo "== The songs rendered in one process, effects off and every send at 127"
dry_figures=$("$bin/bench_render" --no-effects "$songs")
wet_figures=$("$bin/bench_render" --sends 127 "$songs")
rendering_alone() { sed -n 's/^real-time factor of the rendering alone: //p'; }
dry=$(rendering_alone <<< "$dry_figures")
wet=$(rendering_alone <<< "$wet_figures")
echo "Rendering alone, times real time: effects off $dry, the songs' own sends" \
  "$(rendering_alone <<< "$engine_figures"), every send at 127 $wet" \
  "(the effects cost $(awk -v dry="$dry" -v wet="$wet" 'BEGIN { printf "%.0f", (dry / wet - 1) * 100 }') % more)."

# A low output rate: the work per frame shrinks with the rate, that per event and per gain
# change does not.
echo
low_figures=$("$bin/bench_render" --no-effects --rate 8000 "$songs")
low=$(rendering_alone <<< "$low_figures")
echo "Effects off at 8000 Hz: $low times real time, the CPU time of 44100 Hz times" \
  "$(awk -v dry="$dry" -v low="$low" 'BEGIN { printf "%.2f", dry / low }')."

# The same songs through the library's API, pulled into the caller's buffers of 4096 frames
# (the engine's block) and of 256 frames (many more calls), beside the engine's own loop.
echo
echo "== The songs rendered through libveltrona"
library_figures=$("$bin/bench_library" "$songs")
echo "$library_figures"
small_buffer_figures=$("$bin/bench_library" --buffer 256 "$songs")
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
