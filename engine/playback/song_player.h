// The play list and the song loop: plays MIDI files one after another, handling events with
// sample accuracy, rendering blocks of 4096 frames (mix_buffer.h) and obeying play commands
// between blocks.
#pragma once

#include <cstdint>

#include "engine/midi/song_event.h"

enum PlayResult : int32_t {
    ResultFailed = -1,    // file not opened or not read
    ResultContinue = 0,   // internal: go on playing
    ResultJumped = 6,     // internal: a command changed the position
    ResultSongEnd = 14,   // the song was played to its end
    ResultOutputFull = 15,  // internal: the output asked for a pause after a block
    // CommandStop (1), CommandNext (2) and CommandPreviousFile (11) are passed up unchanged.
};

struct SongState {
    SongEvent* songEvents;  // first record of the current song's array
    SongEvent* nextEvent;   // the next event to handle
    int32_t songPosition;   // frames rendered since the start (or the new position)
    int32_t songLength;     // frames, the time of the EndOfSong record
    int32_t cutCount;       // note-ons that took the voice of a sounding note
    int32_t lostCount;      // note-ons dropped for want of a voice
    float masterGain;       // amplification / 100
};

extern SongState songState;

// Set by an output mode whose reader takes the output at its own pace (the library hands each
// block to its caller's buffer): once the block being written is done, the song loop stops and
// returns ResultOutputFull instead of rendering on. The loop clears it when it stops.
extern bool pauseAfterBlock;

// Files of the running play list that could not be played (not found, not readable, not a
// MIDI file); counted afresh by every list. The command-line program ends with a failing
// status when it is not 0.
extern int32_t unplayedFileCount;

void playFileList(int32_t count, char** names);
int32_t playFile(const char* name);
int32_t playSong(SongEvent* events, int32_t eventCount, int32_t length);
// playSong in steps: startSong does what comes before the loop (master gain, counters,
// position 0); continueSong runs the loop until the song ends, with playSong's result, or
// until the output pauses it (ResultOutputFull), after which the next continueSong goes on
// from the same frame, in the tail as well.
void startSong(SongEvent* events, int32_t length);
int32_t continueSong();
int32_t renderSamples(int32_t count);
void renderFrames(int32_t count);
int32_t pollCommands();
void seekTo(int32_t position);
void replayControllers(int32_t position);
void updateMasterGain();
