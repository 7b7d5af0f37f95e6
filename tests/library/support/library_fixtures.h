// What the library's tests share: a small instrument set written byte by byte with a song that
// plays it, the veltrona program's output for comparison, and rendering a whole song through
// the library with caller buffers of chosen sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "veltrona/veltrona.h"

// Three test patches (a looping 16-bit tone, an 8-bit tone without loop, a drum), their
// configuration "kelvran.cfg" naming their folder, and "song.mid": about 9 seconds of
// overlapping notes on both tones and the drum, with volume, pan, expression, sustain, pitch
// bend and program changes spread over the song, and a few text events.
struct FixtureSet {
    FixtureSet();
    TempDir dir;
    std::string configuration;  // full path of kelvran.cfg
    std::string song;           // full path of song.mid
};

// Runs the veltrona program in `directory` with the arguments (and "-c directory/kelvran.cfg"
// when there is one), writing the raw or WAVE output to a file, and returns the file's bytes
// ("" when it fails).
std::string veltrona_output(const std::string& directory, std::vector<std::string> arguments);

// Renders `song` from where it is to its end, asking for sizes() frames at a time, and
// returns the bytes; a failing render fails the test.
std::string render_to_end(vt_song* song, const std::function<int32_t()>& sizes,
                          int32_t frameBytes = 4);
std::string render_to_end(vt_song* song, int32_t bufferFrames, int32_t frameBytes = 4);

// Starts a synth with the configuration and settings (null: the defaults) and fails the test
// when it cannot.
vt_synth* start_library(const char* configuration, const vt_settings* settings = nullptr);
