// Standard MIDI File reader (formats 0, 1 and 2): merges every track into one list ordered by
// tick, then hands it to the event preparation, which returns the array the song loop plays.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/song_event.h"

// Reads a whole song from `stream` (positioned at the start of the file; never closed here).
// On success returns the prepared array (free() it after playing) and writes the number of
// records, EndOfSong included, and the song's length in output frames. On failure returns
// null after reporting why, writes neither count and leaves no list memory allocated.
SongEvent* load_song_events(FILE* stream, int32_t* eventCount, int32_t* totalSamples);

// The end-of-track marker returned by read_midi_event.
extern SongEventNode* const EndOfTrackMarker;

// Reads the next event of the current track: a new node, EndOfTrackMarker, or null after a
// reported read failure. The only routine that interprets MIDI messages.
SongEventNode* read_midi_event();

// Frees the reader's node list; the list head becomes none.
void free_song_event_list();
