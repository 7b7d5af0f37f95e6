// The song loop: plays one song's prepared events with sample accuracy, rendering blocks of
// 4096 frames into its mix buffer (mix_buffer.h) for its output mode and obeying play commands
// between blocks. Beside it in this folder: the programs' play list (play_list.h). This folder
// includes the synthesis (engine/synth/) and everything below it, and the output modes
// (output/).
#pragma once

#include <cstdint>

#include "engine/config/synth_settings.h"
#include "engine/effects/peak_limiter.h"
#include "engine/effects/send_effects.h"
#include "engine/instruments/instrument_table.h"
#include "engine/midi/song_event.h"
#include "engine/playback/mix_buffer.h"
#include "engine/synth/voice_state.h"
#include "output/output_mode.h"

// The limiter's look-ahead at the highest rate fits in the frames the mix buffer keeps after a
// block.
static_assert(PeakLimiter::MaxLookAheadFrames <= MixLookAheadFrames);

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

    // Bit n set: note-ons on MIDI channel n + 1 are dropped.
    uint32_t mutedChannels = 0;

    // The loop (setLoop): on reaching loopEnd the song goes on from loopStart, where the
    // channels are as loopChannels holds them and loopEvent is the next event.
    static constexpr int32_t NoLoop = INT32_MAX;
    int32_t loopStart = 0;
    int32_t loopEnd = NoLoop;
    const SongEvent* loopEvent = nullptr;
    ChannelState loopChannels[ChannelCount] = {};
};

// Makes the player play `instruments` (a song's view of its synth's, instrument_view.h) with
// `settings` into `output`, reporting to `ui`: the rate and the channels of the output, the
// voices, drum channels, panning, default program, control ratio, amplification and effects
// of the settings. Call it before startSong; the instruments must outlive the song.
void setUpPlayer(SongPlayer& player, const SynthSettings& settings,
                 const InstrumentTable& instruments, OutputMode& output, InterfaceMode& ui);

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
// From now on, whenever the song plays up to frame `end` it goes on from frame `start` without
// a gap (a seek to `end` or past it plays on): the notes sounding at the seam fade out as at their note-off, and the channels take the
// controllers and programs the song gives them up to `start` (notes begun before `start` do
// not sound again). end <= start: no loop. Frames are of the song's timeline, 0..songLength.
void setLoop(SongPlayer& player, int32_t start, int32_t end);
// Mutes or unmutes a channel (0..15): a muted channel's sounding notes stop at once and its
// note-ons are dropped; its controllers and programs still follow the song.
void muteChannel(SongPlayer& player, int channel, bool muted);
void replayControllers(SongPlayer& player, int32_t position);
