// Standard MIDI File reader (formats 0, 1 and 2): merges every track into one list ordered by
// tick, then hands it to the event preparation (event_timing.h, beside it with the event record
// song_event.h), which returns the array the song loop plays. Everything a read works with is
// in its SongReading (song_reading.h); the reader itself keeps nothing between reads. This
// folder includes only the configuration (engine/config/) and the control interface.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/config/checked_alloc.h"
#include "engine/midi/song_event.h"
#include "engine/midi/song_reading.h"

// Reads a whole song from `stream` (positioned at the start of the file; never closed here).
// On success returns the prepared array (free() it after playing) and writes the number of
// records, EndOfSong included, and the song's length in output frames, and marks the slots the
// song needs in reading.needed. On failure returns null after reporting why, writes neither
// count and leaves no list memory allocated.
SongEvent* load_song_events(const SongReading& reading, FILE* stream, int32_t* eventCount,
                            int32_t* totalSamples);

// The first half of load_song_events: reads the header and every track of `stream` into one
// list in MIDI ticks (head node included) and returns it with its node count and the division
// in ticks per quarter note (always 1 or more). The caller owns the list and frees it with
// free_song_event_nodes. Null after a reported failure, with nothing left allocated.
SongEventNode* read_song_event_list(const SongReading& reading, FILE* stream, int32_t* nodeCount,
                                    int32_t* division);

// Frees every node of a list, from `head` to its end.
void free_song_event_nodes(SongEventNode* head);

// A song may hold at most this many nodes (head included), so that its prepared array (one
// record more) stays within the checked allocation limit.
constexpr int32_t MaxSongNodes = int32_t(CheckedAllocLimit / sizeof(SongEvent)) - 1;
