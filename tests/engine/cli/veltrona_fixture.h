// A folder for running the veltrona program as a user runs it: a configuration without
// instruments (named by $VELTRONA_CONFIG, as a user names theirs) and two songs, "song.mid"
// (22049 frames) and "blip.mid" (no length of its own), each followed by two seconds of tail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/gf1_patch_writer.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

constexpr int32_t TailFrames = 2 * 44100;

inline uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

inline uint16_t le16(const std::string& bytes, size_t at) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

class VeltronaProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The programs never read the kelvran.cfg of their folder by themselves.
        setenv("VELTRONA_CONFIG", dir.file("kelvran.cfg").c_str(), 1);
        dir.write("kelvran.cfg", "# no instruments: every song renders as silence\n");
        // 480 ticks after the first note at 120 quarter notes a minute: 22049 frames.
        MidiTrack one;
        one.noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack();
        MidiFileBuilder(0, 1, 480).track(one).write(dir.file("song.mid"));
        MidiTrack empty;
        empty.noteOn(0, 0, 60, 100).noteOff(0, 0, 60).endOfTrack();
        MidiFileBuilder(0, 1, 480).track(empty).write(dir.file("blip.mid"));
    }

    // A looping saw tooth as program 0, so that songs are not silence: `folder`/tone.pat and
    // the configuration `folder`/kelvran.cfg that names it relatively.
    void writeTonePatch(const std::string& folder = "") {
        std::string prefix = folder.empty() ? "" : folder + "/";
        dir.write(prefix + "kelvran.cfg", "bank 0\n0 tone\n");
        writeGf1Patch(dir.file(prefix + "tone.pat"), sawToothPatch());
    }

    ProgramRun veltrona(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), VELTRONA_BINARY);
        return run_program(arguments, dir.path(), input);
    }

    TempDir dir;
};
