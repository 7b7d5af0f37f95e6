// One MIDI event with its time: the record shared by the MIDI reader, the event preparation
// and the song loop.
#pragma once

#include <cstdint>

enum SongEventKind : uint8_t {
    NoEvent = 0,            // the list head only
    NoteOn = 1,             // a = note, b = velocity (0 stays a NoteOn)
    NoteOff = 2,            // a = note, b = velocity
    KeyPressure = 3,        // a = note, b = pressure
    MainVolume = 4,         // controller 7, a = value
    Pan = 5,                // controller 10
    Sustain = 6,            // controller 64
    Expression = 7,         // controller 11
    PitchWheel = 8,         // a = low 7 bits, b = high 7 bits
    ProgramChange = 9,      // a = program
    Tempo = 10,             // tempo = a * 65536 + b * 256 + channel; never leaves the reader
    PitchSensitivity = 11,  // a = semitones
    AllSoundsOff = 12,      // controller 120
    ResetControllers = 13,  // controller 121
    AllNotesOff = 14,       // controller 123
    BankSelect = 15,        // controller 0, or controller 32 with value 0
    ReverbSend = 16,        // controller 91, a = value
    ChorusSend = 17,        // controller 93, a = value
    EndOfSong = 99,         // the last record of a prepared array
};

// 8 bytes. `time` is in MIDI ticks in the reader's list and in output frames in the prepared
// array.
struct SongEvent {
    int32_t time;
    uint8_t channel;  // 0..15; for Tempo the low byte of the tempo
    uint8_t kind;     // a SongEventKind
    uint8_t a;
    uint8_t b;
};
static_assert(sizeof(SongEvent) == 8, "SongEvent is packed into 8 bytes");

// An element of the reader's list.
struct SongEventNode {
    SongEvent event;
    SongEventNode* next;
};
