#include "engine/playback/song_player.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/config/file_search.h"
#include "engine/control/control_interface.h"
#include "engine/driver/notice_stream.h"
#include "engine/driver/synth_settings.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/midi/midi_reader.h"
#include "engine/playback/mix_buffer.h"
#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"
#include "output/output_mode.h"

MixBuffer mixBuffer;
SongState songState;
bool pauseAfterBlock = false;
int32_t unplayedFileCount = 0;

namespace {

bool isDrumChannel(int channel) { return (synth_settings.drum_channels >> channel) & 1; }

int32_t valuesPerFrame() { return (currentOutputMode->encoding & EncodingMono) ? 1 : 2; }

// Applies one event to the channels and voices, and shows it.
void handleEvent(const SongEvent& event) {
    int ch = event.channel & 0x0F;
    ChannelState& channel = channels[ch];
    InterfaceMode& ui = *currentInterface;
    switch (event.kind) {
        case NoteOn:
            if (event.b != 0)
                handleNoteOn(ch, event.a, event.b);
            else
                handleNoteOff(ch, event.a);
            break;
        case NoteOff:
            handleNoteOff(ch, event.a);
            break;
        case KeyPressure:
            keyPressure(ch, event.a, event.b);
            break;
        case MainVolume:
            channel.volume = event.a;
            updateChannelVolume(ch);
            ui.showVolume(ch, event.a);
            break;
        case Pan:
            channel.pan = event.a;
            if (synth_settings.fast_panning) updateChannelPan(ch);
            ui.showPanning(ch, event.a);
            break;
        case Sustain:
            channel.sustain = event.a;
            if (event.a == 0) releaseSustained(ch);
            ui.showSustain(ch, event.a);
            break;
        case Expression:
            channel.expression = event.a;
            updateChannelVolume(ch);
            ui.showExpression(ch, event.a);
            break;
        case PitchWheel:
            channel.pitchWheel = event.a + 128 * event.b;
            channel.bendFactor = 0;
            updateChannelPitch(ch);
            ui.showPitchBend(ch, channel.pitchWheel);
            break;
        case ProgramChange:
            if (isDrumChannel(ch))
                channel.bank = event.a;
            else
                channel.program = event.a;
            ui.showProgram(ch, event.a);
            break;
        case PitchSensitivity:
            channel.bendRange = event.a;
            channel.bendFactor = 0;
            break;
        case AllSoundsOff:
            killChannelVoices(ch);
            break;
        case ResetControllers: {
            // A reset that lifts the pedal lets go of the notes it held, as a pedal-up does;
            // otherwise they would sound until the end of the song.
            bool pedalDown = channel.sustain != 0;
            resetChannelControls(ch);
            if (pedalDown) releaseSustained(ch);
            ui.showVolume(ch, channel.volume);
            ui.showExpression(ch, channel.expression);
            ui.showSustain(ch, channel.sustain);
            ui.showPitchBend(ch, channel.pitchWheel);
            break;
        }
        case AllNotesOff:
            releaseChannelNotes(ch);
            break;
        case BankSelect:
            channel.bank = event.a;
            break;
        default:  // NoEvent, Tempo and unknown codes
            break;
    }
}

// Applies a controller event to its channel only, with no voice and no display: the silent
// replay before a new position.
void replayEvent(const SongEvent& event) {
    int ch = event.channel & 0x0F;
    ChannelState& channel = channels[ch];
    switch (event.kind) {
        case MainVolume: channel.volume = event.a; break;
        case Pan: channel.pan = event.a; break;
        case Sustain: channel.sustain = event.a; break;
        case Expression: channel.expression = event.a; break;
        case PitchWheel:
            channel.pitchWheel = event.a + 128 * event.b;
            channel.bendFactor = 0;
            break;
        case ProgramChange:
            if (isDrumChannel(ch))
                channel.bank = event.a;
            else
                channel.program = event.a;
            break;
        case PitchSensitivity:
            channel.bendRange = event.a;
            channel.bendFactor = 0;
            break;
        case ResetControllers: resetChannelControls(ch); break;
        case BankSelect: channel.bank = event.a; break;
        default: break;  // notes, pressure, all-off events, tempo, the head
    }
}

int32_t finishSong() {
    int32_t rate = currentOutputMode->rate;
    // Two more seconds in which releasing notes fade out; commands given meanwhile are
    // carried out but the song ends all the same. The song loop reaches here at the time of
    // the end record, so a loop paused by its output comes back to the same tail end.
    int32_t tailEnd = songState.nextEvent->time + 2 * rate;
    if (renderSamples(tailEnd - songState.songPosition) == ResultOutputFull &&
        songState.songPosition < tailEnd)
        return ResultOutputFull;
    renderSamples(0);
    ENGINE_MESSAGE(EngineReport, 1, "Playing time: ~%d seconds", songState.songPosition / rate + 2);
    ENGINE_MESSAGE(EngineReport, 1, "Notes cut: %d", songState.cutCount);
    ENGINE_MESSAGE(EngineReport, 1, "Notes lost totally: %d", songState.lostCount);
    return ResultSongEnd;
}

// True when `index` was the list's last file. The bound is re-read at every step: the player
// window appends names while the list plays. The list ends by closing the count (0) in the
// same atomic step that finds it unchanged, so a name appended just before is played, and one
// appended after finds the list closed and is kept by the window for a list of its own.
bool closeListAfter(int32_t index) {
    int32_t count = synth_settings.play_count.load();
    while (index >= count - 1)
        if (synth_settings.play_count.compare_exchange_weak(count, 0)) return true;
    return false;
}

}  // namespace

void updateMasterGain() { songState.masterGain = float(synth_settings.amplification / 100.0); }

void playFileList(int32_t, char** names) {
    int32_t index = 0;
    unplayedFileCount = 0;
    for (;;) {
        int32_t result = playFile(names[index]);
        if (result == ResultFailed) ++unplayedFileCount;
        if (result == CommandStop) break;
        if (result == CommandPreviousFile) {
            if (index > 0) --index;
            continue;
        }
        if (closeListAfter(index)) break;
        ++index;
    }
    currentOutputMode->close();
    currentInterface->close();
}

int32_t playFile(const char* name) {
    std::fprintf(notice_stream(), "MIDI file: %s", name);
    bool fromStdin = std::strcmp(name, "-") == 0;
    FILE* stream;
    if (fromStdin) {
        stream = stdin;
        std::strcpy(current_filename, "(stdin)");
    } else {
        stream = open_along_path(name, 2, synth_settings.only_regular_songs ? OpenedFiles::RegularOnly
                                                                         : OpenedFiles::Any);
        if (!stream) return ResultFailed;
    }
    currentInterface->showFileName(current_filename);

    int32_t eventCount = 0;
    int32_t length = 0;
    SongEvent* events = load_song_events(stream, &eventCount, &length);
    if (!fromStdin) close_opened_file(stream);
    if (!events) return ResultFailed;

    ENGINE_MESSAGE(EngineReport, 2, "%d supported events, %d samples", eventCount, length);
    std::fprintf(notice_stream(), "%d supported events, %d samples", eventCount, length);
    currentInterface->showTotalTime(length);
    currentInterface->showMasterVolume(synth_settings.amplification);

    loadNeededInstruments();
    int32_t result = playSong(events, eventCount, length);
    if (synth_settings.unload_instruments) freeBankInstruments();
    std::free(events);
    return result;
}

int32_t playSong(SongEvent* events, int32_t, int32_t length) {
    startSong(events, length);
    int32_t result;
    while ((result = continueSong()) == ResultOutputFull) {
    }
    return result;
}

void startSong(SongEvent* events, int32_t length) {
    // A pause asked for at the flush of a song before means nothing for this one.
    pauseAfterBlock = false;
    updateMasterGain();
    songState.songEvents = events;
    songState.songLength = length;
    songState.cutCount = 0;
    songState.lostCount = 0;
    seekTo(0);
}

int32_t continueSong() {
    for (;;) {
        // Every event whose time has come is handled, in list order, before the first frame
        // at that time is rendered.
        while (songState.nextEvent->time <= songState.songPosition) {
            if (songState.nextEvent->kind == EndOfSong) return finishSong();
            handleEvent(*songState.nextEvent);
            ++songState.nextEvent;
        }
        int32_t result = renderSamples(songState.nextEvent->time - songState.songPosition);
        currentInterface->refresh();
        if (result != ResultContinue && result != ResultJumped) return result;
    }
}

int32_t renderSamples(int32_t count) {
    if (count == 0) {
        if (mixBuffer.bufferedFrames > 0)
            currentOutputMode->write(mixBuffer.values, mixBuffer.bufferedFrames);
        currentOutputMode->drain();
        mixBuffer.bufferedFrames = 0;
        return ResultContinue;
    }
    while (mixBuffer.bufferedFrames + count >= MixBufferFrames) {
        int32_t n = MixBufferFrames - mixBuffer.bufferedFrames;
        renderFrames(n);
        count -= n;
        currentOutputMode->write(mixBuffer.values, MixBufferFrames);
        mixBuffer.bufferedFrames = 0;
        currentInterface->showCurrentTime(songState.songPosition);
        int32_t result = pollCommands();
        if (result != ResultContinue) return result;
        if (pauseAfterBlock) {
            pauseAfterBlock = false;
            return ResultOutputFull;
        }
    }
    if (count > 0) {
        renderFrames(count);
        mixBuffer.bufferedFrames += count;
    }
    return ResultContinue;
}

void renderFrames(int32_t count) {
    int32_t* position = mixBuffer.values + mixBuffer.bufferedFrames * valuesPerFrame();
    std::memset(position, 0, sizeof(int32_t) * size_t(count) * size_t(valuesPerFrame()));
    for (int v = 0; v < synth_settings.voices; ++v)
        if (voices[v].status != VoiceIdle) renderVoice(position, voices[v], count);
    songState.songPosition += count;
}

int32_t pollCommands() {
    bool jumped = false;
    for (;;) {
        int32_t value = 0;
        int32_t command = currentInterface->readCommand(&value);
        switch (command) {
            case CommandStop:
            case CommandNext:
            case CommandPreviousFile:
                currentOutputMode->discard();
                return command;
            case CommandPrevious:
                currentOutputMode->discard();
                pendingCommand = songState.songPosition < 7 * currentOutputMode->rate
                                     ? CommandPreviousFile
                                     : CommandRestart;
                break;
            case CommandSkipForward:
                if (int64_t(songState.songPosition) + value >= songState.songLength)
                    return CommandNext;
                seekTo(songState.songPosition + value);
                jumped = true;
                break;
            case CommandSkipBackward:
                seekTo(songState.songPosition > value ? songState.songPosition - value : 0);
                jumped = true;
                break;
            case CommandRestart:
                seekTo(0);
                currentOutputMode->discard();
                jumped = true;
                break;
            default:
                return jumped ? ResultJumped : ResultContinue;
        }
    }
}

void seekTo(int32_t position) {
    if (songState.songPosition > position) songState.songPosition = 0;
    resetChannels();
    mixBuffer.bufferedFrames = 0;  // rendered frames not yet written are dropped
    songState.nextEvent = songState.songEvents;
    if (position != 0) replayControllers(position);
    currentInterface->reset();
}

void replayControllers(int32_t position) {
    freeAllVoices();
    while (songState.nextEvent->time < position) {
        if (songState.nextEvent->kind == EndOfSong) {
            songState.songPosition = songState.nextEvent->time;
            return;
        }
        replayEvent(*songState.nextEvent);
        ++songState.nextEvent;
    }
    // The last event before the new position is handled once more by the song loop, so a
    // note-on there sounds from the new position.
    if (songState.nextEvent != songState.songEvents) --songState.nextEvent;
    songState.songPosition = position;
}
