#include "engine/playback/song_player.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/synth/voice_mixer.h"

namespace {

int32_t valuesPerFrame(const SynthesisState& s) { return s.mono ? 1 : 2; }

// A tuning event's value into its channel.
void setTuning(ChannelState& channel, const SongEvent& event) {
    if (event.kind == FineTuning)
        channel.fineTuning = (event.a << 7 | event.b) - 0x2000;
    else
        channel.coarseTuning = event.a - 64;
}

// Applies one event to the channels and voices, and shows it. Note-ons of the channels in
// `muted` are dropped.
void handleEvent(SynthesisState& s, const SongEvent& event, uint32_t muted) {
    int ch = event.channel & 0x0F;
    ChannelState& channel = s.channels[ch];
    InterfaceMode& ui = *s.ui;
    switch (event.kind) {
        case NoteOn:
            if (event.b != 0) {
                if (!((muted >> ch) & 1)) handleNoteOn(s, ch, event.a, event.b);
            } else {
                handleNoteOff(s, ch, event.a);
            }
            break;
        case NoteOff:
            handleNoteOff(s, ch, event.a);
            break;
        case KeyPressure:
            keyPressure(s, ch, event.a, event.b);
            break;
        case MainVolume:
            channel.volume = event.a;
            updateChannelVolume(s, ch);
            ui.showVolume(ch, event.a);
            break;
        case Pan:
            channel.pan = event.a;
            updateChannelPan(s, ch);
            ui.showPanning(ch, event.a);
            break;
        case Sustain:
            channel.sustain = event.a;
            if (event.a == 0) releaseSustained(s, ch);
            ui.showSustain(ch, event.a);
            break;
        case Expression:
            channel.expression = event.a;
            updateChannelVolume(s, ch);
            ui.showExpression(ch, event.a);
            break;
        case PitchWheel:
            channel.pitchWheel = event.a + 128 * event.b;
            channel.bendFactor = 0;
            updateChannelPitch(s, ch);
            ui.showPitchBend(ch, channel.pitchWheel);
            break;
        case ProgramChange:
            if (isDrumChannel(s, ch))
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
            killChannelVoices(s, ch);
            break;
        case ResetControllers: {
            // A reset that lifts the pedals lets go of the notes they held, as a pedal-up
            // does; otherwise they would sound until the end of the song.
            bool pedalDown = channel.sustain != 0;
            bool sostenutoDown = isPedalDown(channel.sostenuto);
            resetChannelControls(s, ch);
            if (pedalDown) releaseSustained(s, ch);
            updateSostenuto(s, ch, sostenutoDown);
            ui.showVolume(ch, channel.volume);
            ui.showExpression(ch, channel.expression);
            ui.showSustain(ch, channel.sustain);
            ui.showPitchBend(ch, channel.pitchWheel);
            break;
        }
        case AllNotesOff:
            releaseChannelNotes(s, ch);
            break;
        case BankSelect:
            channel.bank = event.a;
            break;
        // The performance controllers (the vibrato follows them by itself), the tunings and
        // the system messages.
        case Modulation:
            channel.modulation = event.a;
            break;
        case ChannelPressure:
            channel.pressure = event.a;
            break;
        case Sostenuto: {
            bool wasDown = isPedalDown(channel.sostenuto);
            channel.sostenuto = event.a;
            updateSostenuto(s, ch, wasDown);
            break;
        }
        case SoftPedal:
            channel.softPedal = event.a;
            break;
        case FineTuning:
        case CoarseTuning:
            setTuning(channel, event);
            updateChannelTuning(s, ch);
            break;
        case SystemReset:
            systemReset(s);
            ui.reset();
            break;
        case MasterVolume:
            s.masterVolume = event.a | event.b << 7;
            updateMasterVolume(s);
            break;
        case ReverbSend:
            channel.reverbSend = event.a;
            updateChannelSends(s, ch);
            break;
        case ChorusSend:
            channel.chorusSend = event.a;
            updateChannelSends(s, ch);
            break;
        default:  // NoEvent, Tempo and unknown codes
            break;
    }
}

// Applies a controller event to its channel only, with no voice and no display: the silent
// replay before a new position.
void replayEvent(SynthesisState& s, const SongEvent& event) {
    int ch = event.channel & 0x0F;
    ChannelState& channel = s.channels[ch];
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
            if (isDrumChannel(s, ch))
                channel.bank = event.a;
            else
                channel.program = event.a;
            break;
        case PitchSensitivity:
            channel.bendRange = event.a;
            channel.bendFactor = 0;
            break;
        case ResetControllers: resetChannelControls(s, ch); break;
        case BankSelect: channel.bank = event.a; break;
        case ReverbSend: channel.reverbSend = event.a; break;
        case ChorusSend: channel.chorusSend = event.a; break;
        case Modulation: channel.modulation = event.a; break;
        case ChannelPressure: channel.pressure = event.a; break;
        case Sostenuto: channel.sostenuto = event.a; break;
        case SoftPedal: channel.softPedal = event.a; break;
        case FineTuning:
        case CoarseTuning: setTuning(channel, event); break;
        case SystemReset: systemReset(s); break;  // no voice sounds here
        case MasterVolume: s.masterVolume = event.a | event.b << 7; break;
        default: break;  // notes, key pressure, all-off events, tempo, the head
    }
}

// The part of the amplification beyond 100 %, which the limiter applies to the finished mix.
double mixGain(const SongPlayer& player) { return std::max(player.amplification, 100) / 100.0; }

// Adds the effects into the frames rendered since they last ran, up to frame `frames` +
// `following`, and limits the first `frames` frames, the `following` ones its look-ahead.
void finishFrames(SongPlayer& player, int32_t frames, int32_t following) {
    SynthesisState& s = player.synthesis;
    MixBuffer& mix = player.mix;
    int32_t from = mix.effectsDone, to = frames + following;
    if (to > from) {
        bool sent = s.reverbSent || s.chorusSent;
        if (sent && mix.sendsValid < to)
            std::memset(mix.sends + 2 * mix.sendsValid, 0,
                        sizeof(int32_t) * 2 * size_t(to - mix.sendsValid));
        const float fromMix[2] = {s.sendBases[0] / 127.0f, s.sendBases[1] / 127.0f};
        player.effects.process(mix.values + valuesPerFrame(s) * from, mix.sends + 2 * from,
                               s.reverbSent, s.chorusSent, fromMix, to - from);
        mix.effectsDone = to;
        s.reverbSent = s.chorusSent = false;
    }
    player.limiter.process(mix.values, frames, following, mixGain(player));
}

// The frames after a block that went out move to the start of the buffer (their effects are
// in); the sends the effects take from the mix are chosen afresh for the frames to come.
void keepFollowing(SongPlayer& player, int32_t frames, int32_t following) {
    MixBuffer& mix = player.mix;
    int32_t width = valuesPerFrame(player.synthesis);
    std::memmove(mix.values, mix.values + width * frames,
                 sizeof(int32_t) * size_t(width * following));
    mix.bufferedFrames = following;
    mix.effectsDone = following;
    mix.sendsValid = following;
    chooseSendBases(player.synthesis);
}

// Frames rendered and not written are dropped (a new song, a change of position).
void emptyBuffer(SongPlayer& player) {
    MixBuffer& mix = player.mix;
    mix.bufferedFrames = 0;
    mix.effectsDone = 0;
    mix.sendsValid = 0;
    player.synthesis.reverbSent = player.synthesis.chorusSent = false;
    player.effects.reset();
    player.limiter.reset();
    chooseSendBases(player.synthesis);
}

// Whether a voice sends anything of its own (its channel's sends differ from the bases).
bool anyVoiceSends(const SynthesisState& s) {
    if (!s.effects) return false;
    auto sends = [](const VoiceState& voice) {
        if (voice.status == VoiceIdle) return false;
        if (voice.reverbGain | voice.chorusGain) return true;
        return voice.rampFramesLeft > 0 &&
               (voice.rampFrom[SideReverb] | voice.rampFrom[SideChorus] |
                voice.rampTo[SideReverb] | voice.rampTo[SideChorus]) != 0;
    };
    for (int32_t i = 0, end = std::min(s.voicesInUse, s.voiceCapacity); i < end; ++i)
        if (sends(s.voices[i])) return true;
    for (int32_t i = 0, end = std::min(s.fadingInUse, s.voiceCapacity); i < end; ++i)
        if (sends(s.fadingVoices[i])) return true;
    return false;
}

// Goes on from the loop's start: see setLoop.
void loopBack(SongPlayer& player) {
    SynthesisState& s = player.synthesis;
    VoiceState* voices = s.voices.get();
    for (int32_t v = 0, end = std::min(s.voicesInUse, s.voiceCount); v < end; ++v)
        if (voices[v].status == VoiceHeld || voices[v].status == VoiceSustaining)
            releaseVoice(s, voices[v]);
    std::copy(std::begin(player.loopChannels), std::end(player.loopChannels), s.channels);
    player.nextEvent = const_cast<SongEvent*>(player.loopEvent);
    player.songPosition = player.loopStart;
}

int32_t finishSong(SongPlayer& player) {
    int32_t rate = player.synthesis.outputRate;
    // Two more seconds in which releasing notes fade out; commands given meanwhile are
    // carried out but the song ends all the same. The song loop reaches here at the time of
    // the end record, so a loop paused by its output comes back to the same tail end.
    int32_t tailEnd = player.nextEvent->time + 2 * rate;
    if (renderSamples(player, tailEnd - player.songPosition) == ResultOutputFull &&
        player.songPosition < tailEnd)
        return ResultOutputFull;
    renderSamples(player, 0);
    InterfaceMode& ui = *player.ui;
    ui.message(EngineReport, 1, "Playing time: ~%d seconds", player.songPosition / rate + 2);
    ui.message(EngineReport, 1, "Notes cut: %d", player.synthesis.cutCount);
    ui.message(EngineReport, 1, "Notes lost totally: %d", player.synthesis.lostCount);
    return ResultSongEnd;
}

}  // namespace

void setUpPlayer(SongPlayer& player, const SynthSettings& settings,
                 const InstrumentTable& instruments, OutputMode& output, InterfaceMode& ui) {
    SynthesisState& s = player.synthesis;
    s.instruments = &instruments;
    s.ui = &ui;
    setTiming(s, settings.control_ratio, output.rate);
    s.mono = output.encoding & EncodingMono;
    s.effects = settings.effects;
    s.voiceCount = std::clamp(settings.voices, int32_t{0}, s.voiceCapacity);
    s.drumChannels = settings.drum_channels;
    s.defaultProgram = settings.default_program;
    player.amplification = settings.amplification;
    player.effects.configure(output.rate, valuesPerFrame(s));
    player.effects.setReverbLevel(float(settings.reverb_level / 100.0));
    player.limiter.configure(output.rate, valuesPerFrame(s));
    player.output = &output;
    player.ui = &ui;
    ui.songPosition = &player.songPosition;
}

int32_t playSong(SongPlayer& player, SongEvent* events, int32_t, int32_t length) {
    startSong(player, events, length);
    int32_t result;
    while ((result = continueSong(player)) == ResultOutputFull) {
    }
    return result;
}

void startSong(SongPlayer& player, SongEvent* events, int32_t length) {
    // A pause asked for at the flush of a song before means nothing for this one.
    player.output->pauseAfterBlock = false;
    player.synthesis.masterGain = float(std::min(player.amplification, 100) / 100.0);
    player.songEvents = events;
    player.songLength = length;
    player.synthesis.cutCount = 0;
    player.synthesis.lostCount = 0;
    seekTo(player, 0);
}

int32_t continueSong(SongPlayer& player) {
    for (;;) {
        // Every event whose time has come is handled, in list order, before the first frame
        // at that time is rendered.
        while (player.nextEvent->time <= player.songPosition) {
            if (player.nextEvent->kind == EndOfSong) return finishSong(player);
            handleEvent(player.synthesis, *player.nextEvent, player.mutedChannels);
            ++player.nextEvent;
        }
        int32_t until = player.nextEvent->time;
        if (player.songPosition < player.loopEnd) until = std::min(until, player.loopEnd);
        int32_t result = renderSamples(player, until - player.songPosition);
        player.ui->refresh();
        // Only rendering reaches the loop's end; a seek to it or past it plays on.
        if (player.songPosition == player.loopEnd) loopBack(player);
        if (result != ResultContinue && result != ResultJumped) return result;
    }
}

int32_t renderSamples(SongPlayer& player, int32_t count) {
    MixBuffer& mix = player.mix;
    OutputMode& output = *player.output;
    if (count == 0) {
        if (mix.bufferedFrames > 0) {
            finishFrames(player, mix.bufferedFrames, 0);
            output.write(mix.values, mix.bufferedFrames);
        }
        output.drain();
        emptyBuffer(player);
        return ResultContinue;
    }
    // A block goes out once the frames after it that the limiter looks at are rendered too.
    const int32_t following = player.limiter.lookAheadFrames();
    while (mix.bufferedFrames + count >= MixBufferFrames + following) {
        int32_t n = MixBufferFrames + following - mix.bufferedFrames;
        renderFrames(player, n);
        count -= n;
        finishFrames(player, MixBufferFrames, following);
        output.write(mix.values, MixBufferFrames);
        keepFollowing(player, MixBufferFrames, following);
        player.ui->showCurrentTime(writtenPosition(player));
        int32_t result = pollCommands(player);
        if (result != ResultContinue) return result;
        if (output.pauseAfterBlock) {
            output.pauseAfterBlock = false;
            return ResultOutputFull;
        }
    }
    if (count > 0) renderFrames(player, count);
    return ResultContinue;
}

void renderFrames(SongPlayer& player, int32_t count) {
    SynthesisState& s = player.synthesis;
    MixBuffer& mix = player.mix;
    int32_t perFrame = valuesPerFrame(s);
    int32_t at = mix.bufferedFrames;
    int32_t* position = mix.values + at * perFrame;
    std::memset(position, 0, sizeof(int32_t) * size_t(count) * size_t(perFrame));
    // The sends of these frames (and of those before them in which no voice sent anything of
    // its own), when a voice sends anything.
    int32_t* sends = nullptr;
    if (anyVoiceSends(s)) {
        sends = mix.sends + 2 * at;
        std::memset(mix.sends + 2 * mix.sendsValid, 0,
                    sizeof(int32_t) * 2 * size_t(at + count - mix.sendsValid));
        mix.sendsValid = at + count;
    }
    VoiceState* voices = s.voices.get();
    VoiceState* fading = s.fadingVoices.get();
    // A block and its look-ahead can be longer than what a voice renders at once (the first
    // block after a start or a seek is rendered in one go).
    for (int32_t done = 0; done < count; done += VoiceSampleFrames) {
        int32_t frames = std::min(count - done, VoiceSampleFrames);
        int32_t* into = position + done * perFrame;
        int32_t* sendsInto = sends ? sends + 2 * done : nullptr;
        for (int32_t v = 0, end = std::min(s.voicesInUse, s.voiceCount); v < end; ++v)
            if (voices[v].status != VoiceIdle) renderVoice(s, into, sendsInto, voices[v], frames);
        for (int32_t v = 0, end = std::min(s.fadingInUse, s.voiceCapacity); v < end; ++v)
            if (fading[v].status != VoiceIdle) renderVoice(s, into, sendsInto, fading[v], frames);
    }
    // Voices that fell idle at the end of the ranges in use need no more looking at, by the
    // mixing or by the events.
    while (s.voicesInUse > 0 && voices[s.voicesInUse - 1].status == VoiceIdle) --s.voicesInUse;
    while (s.fadingInUse > 0 && fading[s.fadingInUse - 1].status == VoiceIdle) --s.fadingInUse;
    mix.bufferedFrames += count;
    player.songPosition += count;
}

int32_t writtenPosition(const SongPlayer& player) {
    return player.songPosition - player.mix.bufferedFrames;
}

int32_t pollCommands(SongPlayer& player) {
    OutputMode& output = *player.output;
    InterfaceMode& ui = *player.ui;
    int32_t rate = player.synthesis.outputRate;
    bool jumped = false;
    for (;;) {
        int32_t value = 0;
        int32_t command = ui.readCommand(rate, &value);
        switch (command) {
            case CommandStop:
            case CommandNext:
            case CommandPreviousFile:
                output.discard();
                return command;
            case CommandPrevious:
                output.discard();
                ui.leaveCommand(writtenPosition(player) < 7 * rate ? CommandPreviousFile
                                                                   : CommandRestart);
                break;
            case CommandSkipForward: {
                // From the frame the listener is at, before the look-ahead.
                int32_t at = writtenPosition(player);
                if (int64_t(at) + value >= player.songLength) return CommandNext;
                seekTo(player, at + value);
                jumped = true;
                break;
            }
            case CommandSkipBackward: {
                int32_t at = writtenPosition(player);
                seekTo(player, at > value ? at - value : 0);
                jumped = true;
                break;
            }
            case CommandRestart:
                seekTo(player, 0);
                output.discard();
                jumped = true;
                break;
            default:
                return jumped ? ResultJumped : ResultContinue;
        }
    }
}

void seekTo(SongPlayer& player, int32_t position) {
    if (player.songPosition > position) player.songPosition = 0;
    resetChannels(player.synthesis);
    emptyBuffer(player);  // rendered frames not yet written are dropped
    player.nextEvent = player.songEvents;
    if (position != 0) replayControllers(player, position);
    player.ui->reset();
}

void replayControllers(SongPlayer& player, int32_t position) {
    freeAllVoices(player.synthesis);
    while (player.nextEvent->time < position) {
        if (player.nextEvent->kind == EndOfSong) {
            player.songPosition = player.nextEvent->time;
            return;
        }
        replayEvent(player.synthesis, *player.nextEvent);
        ++player.nextEvent;
    }
    // The last event before the new position is handled once more by the song loop, so a
    // note-on there sounds from the new position.
    if (player.nextEvent != player.songEvents) --player.nextEvent;
    player.songPosition = position;
}

void setLoop(SongPlayer& player, int32_t start, int32_t end) {
    if (end <= start) {
        player.loopEnd = SongPlayer::NoLoop;
        return;
    }
    // The channels at `start` are found by replaying the song's events from a reset on the
    // live channels, which are then put back.
    SynthesisState& s = player.synthesis;
    ChannelState playing[ChannelCount];
    std::copy(std::begin(s.channels), std::end(s.channels), playing);
    resetChannelStates(s);
    const SongEvent* event = player.songEvents;
    while (event->time < start && event->kind != EndOfSong) replayEvent(s, *event++);
    std::copy(std::begin(s.channels), std::end(s.channels), player.loopChannels);
    std::copy(std::begin(playing), std::end(playing), s.channels);
    player.loopStart = start;
    player.loopEnd = end;
    player.loopEvent = event;
}

void muteChannel(SongPlayer& player, int channel, bool muted) {
    uint32_t bit = 1u << (channel & 0x0F);
    player.mutedChannels = muted ? player.mutedChannels | bit : player.mutedChannels & ~bit;
    if (muted) killChannelVoices(player.synthesis, channel & 0x0F);
}
