// Event preparation: follows tempo changes, converts tick times to output frames with a 16.16
// fixed-point step, drops what the player does not need, and marks the bank slots the song's
// notes will need.
#pragma once

#include <cstdint>

#include "engine/midi/song_event.h"

// Whole output frames per tick and the fraction per tick in 1/65536 frame, as the last tempo
// left them.
extern int32_t samples_per_tick;
extern uint16_t sample_fraction_per_tick;

// Sets the timing state for `tempo` microseconds per quarter note and `division` ticks per
// quarter note at the current output rate: rate x tempo x 0.065536 / division in 16.16 fixed
// point, computed in long double and truncated. A value beyond the 32-bit range (only a
// nearly frozen tempo at a tiny division gets there) is held at the range's end.
void compute_samples_per_tick(int32_t tempo, int32_t division);

// The latest frame time of a song (about 13 hours at 44100 Hz). The song loop renders two
// seconds more after the end and seeks by five seconds, and its position must stay within 32
// bits at any output rate below 2^22 Hz.
constexpr int32_t MaxSongFrames = INT32_MAX - (1 << 24);

// Converts the reader's list (head node included, `nodeCount` nodes) into the playing array:
// returns it (checked_alloc'ed, free() it), with the record count (EndOfSong included) and
// the song's length in frames. Frees the node list. `division` must be 1 or more. Frame times
// that would pass MaxSongFrames stay at MaxSongFrames.
SongEvent* prepare_song_events(SongEventNode* head, int32_t nodeCount, int32_t division,
                               int32_t* eventCount, int32_t* totalSamples);
