// The settings of a synth: what the options of the programs and the settings of the library
// set, kept in the synth they belong to (engine/instruments/synth.h).
#pragma once

#include <cstdint>

// Voices a synth may let sound at once: 1..MaxVoices, DefaultVoices unless told otherwise (dense
// songs keep more than a hundred notes sounding under the sustain pedal).
constexpr int32_t MaxVoices = 512;
constexpr int32_t DefaultVoices = 256;

// Output rates the engine renders at, in Hz.
constexpr int32_t LowestRate = 100;
constexpr int32_t HighestRate = 192000;

struct SynthSettings {
    // Output frames per control period (envelope and tremolo updates); 0 means "derive from
    // the sampling rate at the next start-up", 1..255 otherwise.
    int32_t control_ratio = 0;
    // Voices that may sound at once, 1..MaxVoices.
    int32_t voices = DefaultVoices;
    // Master volume in percent, 1..800.
    int32_t amplification = 70;
    // Bit n set: MIDI channel n+1 plays drums. Default: channels 10 and 16.
    uint32_t drum_channels = 0x8200;
    // Bit n set: events of MIDI channel n+1 are dropped.
    uint32_t quiet_channels = 0;
    // Program a melodic channel starts with, 0..127; -1 once a default instrument is loaded.
    int32_t default_program = 0;
    // Patch that plays every program when not empty; at most 255 characters.
    char default_patch_file[256] = "";
    // Whether channels' sends (controllers 91 and 93) reach the reverberation and the chorus.
    bool effects = true;
    // Level of the reverberation in percent of its normal level, 0..400.
    int32_t reverb_level = 100;
    bool fast_decay = true;
    // Accepted (-F) and kept; pan changes always move the notes that are sounding.
    bool fast_panning = false;
    bool unload_instruments = false;
};

// The control ratio a start derives when none is set: the rate / 2000, kept within 1..255.
int32_t derived_control_ratio(int32_t rate);
