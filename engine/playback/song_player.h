// The song loop: plays one song's prepared events with sample accuracy, rendering blocks of
// 4096 frames into its mix buffer (mix_buffer.h) for its output mode and obeying play commands
// between blocks. Beside it in this folder: the programs' play list (play_list.h). This folder
// includes the synthesis (engine/synth/) and everything below it, and the output modes
// (output/).
#pragma once

#include <cstdint>

#include "engine/effects/peak_limiter.h"
#include "engine/effects/send_effects.h"
#include "engine/instruments/synth.h"
#include "engine/midi/song_event.h"
#include "engine/playback/mix_buffer.h"
#include "engine/synth/voice_state.h"
#include "output/output_mode.h"

enum PlayResult : int32_t {
    ResultFailed = -1,    // file not opened or not read
    ResultContinue = 0,   // internal: go on playing
    ResultJumped = 6,     // internal: a command changed the position
    ResultSongEnd = 14,   // the song was played to its end
    ResultOutputFull = 15,  // internal: the output asked for a pause after a block
    // CommandStop (1), CommandNext (2) and CommandPreviousFile (11) are passed up unchanged.
};

// Everything one song plays with: its channels and voices, its mix buffer, its effects and
// limiter, its events and position, and the output and interface it writes and reports to.
// The programs keep one for all their songs (the voices keep their state from one song to the
// next); the library makes one for each song it opens.
class SongPlayer {
public:
    explicit SongPlayer(int32_t voiceCapacity = MaxVoices) : synthesis(voiceCapacity) {}
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    SynthesisState synthesis;
    MixBuffer mix;
    SendEffects effects;
    PeakLimiter limiter;
    // Percent; the master gain of the next song. Up to 100 % it goes into the voices' gains;
    // beyond, the limiter applies the rest to the finished mix, where nothing can overflow.
    int32_t amplification = 70;

    SongEvent* songEvents = nullptr;  // first record of the current song's array (not owned)
    SongEvent* nextEvent = nullptr;   // the next event to handle
    int32_t songPosition = 0;         // frames rendered since the start (or the new position)
    int32_t songLength = 0;           // frames, the time of the EndOfSong record

    OutputMode* output = nullptr;
    InterfaceMode* ui = nullptr;
};

// Makes the player play with `synth`'s settings and instruments into `output`, reporting to
// `ui`: the rate and the channels of the output, the voices, drum channels, panning, default
// program, control ratio, amplification and effects of the synth. Call it before startSong.
void setUpPlayer(SongPlayer& player, const Synth& synth, OutputMode& output, InterfaceMode& ui);

int32_t playSong(SongPlayer& player, SongEvent* events, int32_t eventCount, int32_t length);
// playSong in steps: startSong does what comes before the loop (master gain, counters,
// position 0); continueSong runs the loop until the song ends, with playSong's result, or
// until the output pauses it (ResultOutputFull), after which the next continueSong goes on
// from the same frame, in the tail as well.
void startSong(SongPlayer& player, SongEvent* events, int32_t length);
int32_t continueSong(SongPlayer& player);
int32_t renderSamples(SongPlayer& player, int32_t count);
void renderFrames(SongPlayer& player, int32_t count);
int32_t pollCommands(SongPlayer& player);
void seekTo(SongPlayer& player, int32_t position);
// The frames handed to the output so far: the song position less the frames rendered ahead.
int32_t writtenPosition(const SongPlayer& player);
void replayControllers(SongPlayer& player, int32_t position);
