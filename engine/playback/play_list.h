// The programs' play list: plays MIDI files one after another with one synth and one song
// player, reading each file along the synth's search path and loading the instruments it needs
// before it plays.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/instruments/synth.h"
#include "engine/midi/song_reading.h"
#include "engine/playback/song_player.h"

struct PlayList {
    Synth& synth;
    SongPlayer& player;
    MidiRegisters& readerRegisters;  // carried from one song to the next
    OutputMode& output;
    InterfaceMode& ui;
    // Files in the list. The player window raises it from its own thread while the list
    // plays, after the new name is in place, so the list re-reads it at every step. The list's
    // end sets it to 0 in the step that reads it for the last time: 0 is a closed list, which
    // no append may raise.
    std::atomic<int32_t>& playCount;
    // Files of the list that could not be played (not found, not readable, not a MIDI file);
    // counted afresh by every list. The command-line program ends with a failing status when
    // it is not 0.
    int32_t unplayedFiles = 0;
    // Songs are opened only when they are regular files: a FIFO, a device or a socket named
    // as a song could hold the engine, and so a window's Stop, for good.
    bool onlyRegularSongs = false;
};

// Plays names[0..] up to the play count, following the commands Next, Previous and Stop, then
// closes the output and the interface.
void playFileList(PlayList& list, char** names);

// Reads, loads and plays one file ("-" is standard input); a PlayResult or a command.
int32_t playFile(PlayList& list, const char* name);
