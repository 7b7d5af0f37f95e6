// Event preparation: follows tempo changes, converts tick times to output frames with a 16.16
// fixed-point step, drops what the player does not need, and marks the bank slots the song's
// notes will need.
#pragma once

#include <cstdint>

#include "engine/control/control_interface.h"
#include "engine/midi/song_event.h"
#include "engine/midi/song_reading.h"

// The length of a tick: whole output frames per tick and the fraction per tick in 1/65536
// frame.
struct TickLength {
    int32_t samples_per_tick;
    uint16_t sample_fraction_per_tick;
};

// The tick length for `tempo` microseconds per quarter note and `division` ticks per quarter
// note at `rate` frames per second: rate x tempo x 0.065536 / division in 16.16 fixed point,
// computed in long double and truncated. A value beyond the 32-bit range (only a nearly frozen
// tempo at a tiny division gets there) is held at the range's end. Traced to `ui` at level 3.
TickLength compute_samples_per_tick(InterfaceMode& ui, int32_t rate, int32_t tempo,
                                    int32_t division);

// The program, tone bank and drum set each channel has chosen so far, as the event preparation
// follows them to drop what changes nothing and to mark the slots the notes need.
struct ChannelChoices {
    explicit ChannelChoices(int32_t defaultProgram);
    int32_t drumSet[16] = {};
    int32_t toneBank[16] = {};
    int32_t program[16];
};

// Whether `event` (not a Tempo, TrackEnd or TextPlace) plays, as the event preparation decides
// it: the events of quiet channels do not, nor the program and bank changes that change
// nothing or select a drum channel's bank; an undefined tone bank or drum set becomes 0 (with
// a report). Marks the slot a note-on needs in `needed`. `choices` follows the events.
bool prepare_event(InterfaceMode& ui, const SynthSettings& settings,
                   const Configuration& configuration, NeededSlots& needed,
                   ChannelChoices& choices, SongEvent& event);

// The latest frame time of a song (about 13 hours at 44100 Hz). The song loop renders two
// seconds more after the end and seeks by five seconds, and its position must stay within 32
// bits at any output rate below 2^22 Hz.
constexpr int32_t MaxSongFrames = INT32_MAX - (1 << 24);

// Converts the reader's list (head node included, `nodeCount` nodes) into the playing array:
// returns it (checked_alloc'ed, free() it), with the record count (EndOfSong included) and
// the song's length in frames, and marks the slots its notes need in reading.needed. Frees the
// node list. `division` must be 1 or more. Frame times that would pass MaxSongFrames stay at
// MaxSongFrames.
SongEvent* prepare_song_events(const SongReading& reading, SongEventNode* head,
                               int32_t nodeCount, int32_t division, int32_t* eventCount,
                               int32_t* totalSamples);
