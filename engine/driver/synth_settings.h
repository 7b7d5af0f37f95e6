// The engine's process-wide settings. One instance lives for the whole process; the engine
// entry changes it from its options and keeps every change for the next call (the player
// window calls the entry many times in one process).
#pragma once

#include <atomic>
#include <cstdint>

struct SynthSettings {
    // Output frames per control period (envelope and tremolo updates); 0 means "derive from
    // the sampling rate at the next start-up", 1..255 otherwise.
    int32_t control_ratio = 0;
    // Voices that may sound at once, 1..48.
    int32_t voices = 40;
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
    bool fast_decay = true;
    bool fast_panning = false;
    bool unload_instruments = false;
    // The name the engine was called under (text after the last '/'), for messages.
    char program_name[256] = "";
    // Files in the play list. The player window raises it from its own thread while a list
    // plays, after the new name is in place, so the play list re-reads it at every step. The
    // list's end sets it to 0 in the step that reads it for the last time: 0 is a closed list,
    // which no append may raise.
    std::atomic<int32_t> play_count{0};
    // Songs are opened only when they are regular files (the player window sets it): a FIFO,
    // a device or a socket named as a song could hold the engine, and so its Stop, for good.
    bool only_regular_songs = false;
};

extern SynthSettings synth_settings;

// The control ratio a start derives when none is set: the rate / 2000, kept within 1..255.
int32_t derived_control_ratio(int32_t rate);
