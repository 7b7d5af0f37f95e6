// The MIDI messages the engine acts on, turned into song events: the one place that interprets
// channel messages and system exclusive messages, for the file reader and for the events a
// host sends to a live song.
#pragma once

#include <cstdint>

#include "engine/control/control_interface.h"
#include "engine/midi/song_event.h"
#include "engine/midi/song_reading.h"

// A channel message: `kind` is bits 4-6 of its status byte (0 note-off to 6 pitch wheel, not
// 7), on channel registers.runningChannel, with its data bytes (`second` only for the kinds
// that have two). Returns its event (time 0), or an event of kind NoEvent for a message the
// engine does not act on (traced to `ui` at level 3). The parameter-number registers follow
// the controllers that set them.
SongEvent channel_message_event(InterfaceMode& ui, MidiRegisters& registers, uint8_t kind,
                                uint8_t first, uint8_t second);

// Whether a channel message of `kind` (as above) has a second data byte.
inline bool has_second_data_byte(uint8_t kind) { return kind != 4 && kind != 5; }

// A system exclusive message: its bytes after the 0xF0, a closing 0xF7 included or not.
// Returns a SystemReset or MasterVolume event (channel 0: they belong to no channel), or an
// event of kind NoEvent for any other message.
SongEvent system_exclusive_event(const uint8_t* message, uint32_t length);
