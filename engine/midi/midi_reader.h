// Standard MIDI File reader (formats 0, 1 and 2): merges every track into one list ordered by
// tick, then hands it to the event preparation (event_timing.h, beside it with the event record
// song_event.h), which returns the array the song loop plays.
//
// The reader keeps its state process-wide: the input stream, the list it is building, the
// current track time, the running status and the parameter-number registers. The running
// status and the registers start at zero with the process and are never reset, not even
// between files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/config/checked_alloc.h"
#include "engine/midi/song_event.h"

// Reads a whole song from `stream` (positioned at the start of the file; never closed here).
// On success returns the prepared array (free() it after playing) and writes the number of
// records, EndOfSong included, and the song's length in output frames. On failure returns
// null after reporting why, writes neither count and leaves no list memory allocated.
SongEvent* load_song_events(FILE* stream, int32_t* eventCount, int32_t* totalSamples);

// The first half of load_song_events: reads the header and every track of `stream` into one
// list in MIDI ticks (head node included) and returns it with its node count and the division
// in ticks per quarter note (always 1 or more). The caller owns the list and frees it with
// free_song_event_nodes. Null after a reported failure, with nothing left allocated.
SongEventNode* read_song_event_list(FILE* stream, int32_t* nodeCount, int32_t* division);

// The end-of-track marker returned by read_midi_event.
extern SongEventNode* const EndOfTrackMarker;

// Reads the next event of the current track from the reader's stream: a new node (allocated
// with checked_alloc, time in ticks), EndOfTrackMarker, or null after a reported read
// failure. The only routine that interprets MIDI messages.
SongEventNode* read_midi_event();

// Frees every node of a list, from `head` to its end.
void free_song_event_nodes(SongEventNode* head);

// Frees the list the reader is building; its head becomes none.
void free_song_event_list();

// A song may hold at most this many nodes (head included), so that its prepared array (one
// record more) stays within the checked allocation limit.
constexpr int32_t MaxSongNodes = int32_t(CheckedAllocLimit / sizeof(SongEvent)) - 1;
