// What reading a song works with: where it reports, the file's name for the messages, the
// reader's registers, and what the preparation of its events needs from the synth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/config/patch_bank.h"
#include "engine/config/synth_settings.h"
#include "engine/control/control_interface.h"

// The registers the reader keeps from one song to the next when it is given the same record:
// the running status and the parameter-number registers. They start at zero; the programs'
// play list keeps one record for all its songs (so a song inherits them from the one before),
// the library gives each song a fresh one.
struct MidiRegisters {
    // Running status: bits 4-6 and 0-3 of the last status byte.
    uint8_t runningKind = 0;
    uint8_t runningChannel = 0;
    // Parameter-number registers, one entry per channel, and the mode the last of controllers
    // 98-101 (on any channel) selected.
    uint8_t parameterRegister1[16] = {};
    uint8_t parameterRegister2[16] = {};
    bool nonRegisteredMode = false;
    // The last data entry MSB (controller 6) per channel, which a data entry LSB (controller
    // 38) completes.
    uint8_t dataEntryMsb[16] = {};
};

// A text meta event (types 1 to 15) as the file stores it, and the frame it falls on.
struct StoredText {
    int32_t frame = 0;
    uint8_t kind = 0;   // the meta event's type: 1 text, 2 copyright, 3 track name, 5 lyric ...
    std::string bytes;  // as stored, any bytes
};

struct SongReading {
    InterfaceMode& ui;
    const char* fileName;  // messages about the file begin with "<fileName>: "
    MidiRegisters& registers;
    int32_t outputRate;  // event times are in frames of this rate
    const SynthSettings& settings;  // drum and quiet channels, the default program
    const Configuration& configuration;  // which tone banks and drum sets exist
    NeededSlots& needed;  // receives the bank slots the song's notes need
    // The song's timeline. The programs' (false) starts at the first note-on and ends at the
    // last event; the file's own (true) starts at tick 0 and ends at the last End of Track.
    bool fileTimeline = false;
    // When set, receives the song's texts in the order they come in the file, with their
    // frames on the song's timeline (the library's; the programs only show them).
    std::vector<StoredText>* storedTexts = nullptr;
};
