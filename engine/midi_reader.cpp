// Placeholder: the reader is being written.
#include "engine/midi_reader.h"

SongEventNode* const EndOfTrackMarker = reinterpret_cast<SongEventNode*>(intptr_t(-1));
SongEvent* load_song_events(FILE*, int32_t*, int32_t*) { return nullptr; }
SongEventNode* read_midi_event() { return nullptr; }
void free_song_event_list() {}
