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
    TrackEnd = 18,          // a track's End of Track, read for the file's timeline only;
                            // never leaves the reader
    TextPlace = 19,         // where a text meta event falls, read for the library only: its
                            // index in SongReading::storedTexts is channel | a << 8 | b << 16;
                            // never leaves the event preparation
    // The performance controllers, tunings and system messages songs use beside the above.
    Modulation = 20,        // controller 1, a = value
    ChannelPressure = 21,   // status 0xDn, a = pressure
    Sostenuto = 22,         // controller 66, a = value
    SoftPedal = 23,         // controller 67, a = value
    FineTuning = 24,        // registered parameter 1: a = data entry MSB, b = LSB (0x2000 = none)
    CoarseTuning = 25,      // registered parameter 2: a = semitones + 64
    SystemReset = 26,       // GM System On, GS Reset or XG System On; channel 0, a = which
    MasterVolume = 27,      // universal real-time master volume; a = LSB, b = MSB; channel 0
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

// Which reset a SystemReset event carries (its `a`).
enum SystemResetKind : uint8_t { ResetGeneralMidi = 1, ResetGs = 2, ResetXg = 3 };

// Events that belong to no channel: a quiet channel does not drop them.
inline bool isSystemEvent(uint8_t kind) { return kind == SystemReset || kind == MasterVolume; }

// An element of the reader's list.
struct SongEventNode {
    SongEvent event;
    SongEventNode* next;
};
