// Channel and voice events: note on and off with voice taking, the choice of instrument and
// sample, release and kill, key pressure, the controller follow-ups and the resets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"

SynthesisState::SynthesisState(int32_t capacity)
    : voiceCapacity(std::clamp(capacity, int32_t{0}, MaxVoices)),
      voices(new VoiceState[size_t(voiceCapacity)]()),
      fadingVoices(new VoiceState[size_t(voiceCapacity)]()) {}

void setTiming(SynthesisState& s, int32_t controlRatio, int32_t outputRate) {
    s.controlRatio = controlRatio;
    s.outputRate = outputRate;
    s.controlRamp.setLength(std::max(controlRatio, 1));
    // A killed voice fades over 5 ms.
    s.fadeRamp.setLength(int32_t(std::lround(outputRate * 0.005)));
}

namespace {

// The instrument of a slot in the given bank, else in bank 0; null when neither has one.
PatchInstrument* bankOrFirstBank(const SynthesisState& s, BankKind kind, int32_t bank,
                                 int32_t slot) {
    if (PatchInstrument* instrument = s.instruments->find(kind, bank, slot)) return instrument;
    return s.instruments->find(kind, 0, slot);
}

// Of a melodic instrument's samples, the one meant for the frequency: the first whose range
// holds it, else the one whose root is nearest (the earlier one of equally near roots).
PatchSample* chooseSample(const PatchInstrument& instrument, int32_t frequency) {
    PatchSample* samples = instrument.samples;
    if (instrument.sampleCount == 1) return samples;
    for (int32_t i = 0; i < instrument.sampleCount; ++i)
        if (samples[i].lowFreq <= frequency && frequency <= samples[i].highFreq) return &samples[i];
    PatchSample* nearest = samples;
    int64_t nearestDistance = INT64_MAX;
    for (int32_t i = 0; i < instrument.sampleCount; ++i) {
        int64_t distance = std::llabs(int64_t(samples[i].rootFreq) - frequency);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &samples[i];
        }
    }
    return nearest;
}

// The frequency a note sounds at on its channel before any bend: the tunings move it, and
// with it the choice of the sample that plays it.
int32_t tunedFrequency(const SynthesisState& s, const VoiceState& voice) {
    double factor = pitchFactor(s, voice);
    if (factor == 1.0) return voice.noteFrequency;
    return int32_t(std::min(voice.noteFrequency * factor, double(INT32_MAX)));
}

// A note struck while the soft pedal is down sounds about 4 dB softer.
int softened(int velocity) { return std::max(velocity * 5 / 8, 1); }

// Starts note `note` on `voice`; leaves the voice untouched when the channel has no
// instrument for it.
void startVoice(SynthesisState& s, VoiceState& voice, int ch, int note, int velocity) {
    const ChannelState& channel = s.channels[ch];
    PatchInstrument* instrument;
    bool drum = isDrumChannel(s, ch);
    if (drum) {
        instrument = bankOrFirstBank(s, BankKind::Drum, channel.bank, note);
        if (!instrument) return;
        if (instrument->sampleCount != 1)
            s.ui->message(EngineReport, 1, "Strange: percussion instrument with %d samples!",
                          instrument->sampleCount);
    } else if (channel.program == -1) {
        instrument = s.instruments->defaultInstrument;
    } else {
        instrument = bankOrFirstBank(s, BankKind::Tone, channel.bank, channel.program);
    }
    if (!instrument || instrument->sampleCount < 1 || !instrument->samples) return;

    uint8_t fixedNote = instrument->samples[0].fixedNote;
    voice.noteFrequency = noteFrequencies[(fixedNote != 0 ? fixedNote : note) & 0x7F];
    voice.channel = uint8_t(ch);
    voice.modulationCents = 0.0f;
    PatchSample* sample =
        drum ? instrument->samples : chooseSample(*instrument, tunedFrequency(s, voice));

    voice.sample = sample;
    voice.status = VoiceHeld;
    s.voicesInUse = std::max(s.voicesInUse, voiceIndex(s, voice) + 1);
    voice.note = uint8_t(note);
    voice.velocity = uint8_t(isPedalDown(channel.softPedal) ? softened(velocity) : velocity);
    voice.keyPressure = 0;
    voice.sostenutoHeld = false;
    voice.modulationPhase = 0;
    voice.modulationCountdown = 0;
    voice.samplePosition = 0;
    voice.sampleStep = 0;
    voice.tremoloAngle = 0;
    voice.tremoloAngleStep = sample->tremoloPhaseStep;
    voice.tremoloSweepStep = sample->tremoloSweepStep;
    voice.tremoloSweepLevel = 0;
    voice.vibratoSweepStep = sample->vibratoSweepStep;
    voice.vibratoSweepLevel = 0;
    voice.vibratoPeriod = sample->vibratoStepPeriod;
    voice.vibratoCountdown = 0;
    voice.vibratoTick = 0;
    std::fill(std::begin(voice.vibratoSteps), std::end(voice.vibratoSteps), 0);
    voice.pan = channel.pan != -1 ? channel.pan : sample->panning;

    computeStep(s, voice);
    computeAmplitude(s, voice);
    if (sample->modes & ModeEnvelope) {
        voice.envelopeNextStage = 0;
        voice.envelopeLevel = 0;
        voice.controlCountdown = 0;
        nextEnvelopeStage(s, voice);
    } else {
        // controlCountdown keeps its last value: the first tremolo update of such a note
        // comes within one control period.
        voice.envelopeStep = 0;
    }
    computeGains(s, voice);
    // The gains start where they are: a note without envelope at its level, as it always
    // did; an envelope ramps up from its first level at its first update.
    voice.rampFramesLeft = 0;
    showNote(s, voice);
}

// The key of a held note goes up: a pedal holding it keeps it sounding, else it is released.
void letKeyUp(SynthesisState& s, VoiceState& voice) {
    if (s.channels[voice.channel].sustain != 0 || voice.sostenutoHeld) {
        voice.status = VoiceSustaining;
        showNote(s, voice);
    } else {
        releaseVoice(s, voice);
    }
}

// The voice's gains changed by `change`: they ramp there from where they were.
template <typename Change>
void changeGains(SynthesisState& s, VoiceState& voice, Change change) {
    int32_t reached[MixSides];
    reachedGains(s, voice, reached);
    change();
    rampFrom(s, voice, reached);
}

// A taken voice goes on fading out in a voice of its own, outside those that notes get, and its
// voice is free for the new note at once; a voice is counted as taken until it has faded. With
// every fading voice in use (as many steals within 5 ms as there are voices) it stops dead.
void fadeTaken(SynthesisState& s, VoiceState& taken) {
    for (int32_t i = 0; i < s.voiceCapacity; ++i) {
        VoiceState& fading = s.fadingVoices[i];
        if (fading.status != VoiceIdle) continue;
        fading = taken;
        fading.status = VoiceDying;
        s.fadingInUse = std::max(s.fadingInUse, i + 1);
        beginFade(s, fading);
        return;
    }
}

// How loud a voice is for the choice of a voice to take.
int32_t loudness(const VoiceState& voice) {
    if (voice.panMode == PanSpread) return std::max(voice.leftGain, voice.rightGain);
    return voice.leftGain;
}

}  // namespace

void handleNoteOn(SynthesisState& s, int ch, int note, int velocity) {
    cutExclusiveGroup(s, ch, note);
    VoiceState* freeVoice = nullptr;
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.status == VoiceIdle)
            freeVoice = &voice;
        else if (voice.channel == ch && voice.note == note)
            killVoice(s, voice);
    }
    // Past the voices in use every voice is idle.
    if (!freeVoice && s.voicesInUse < s.voiceCount) freeVoice = &s.voices[s.voicesInUse];
    if (freeVoice) {
        startVoice(s, *freeVoice, ch, note, velocity);
        return;
    }

    // No free voice: take the quietest of the voices whose key is up.
    VoiceState* taken = nullptr;
    int32_t lowest = 0x7FFFFFFF;
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.status != VoiceSustaining && voice.status != VoiceReleasing) continue;
        int32_t level = loudness(voice);
        if (level < lowest) {
            lowest = level;
            taken = &voice;
        }
    }
    if (!taken) {
        ++s.lostCount;
        return;
    }
    ++s.cutCount;
    fadeTaken(s, *taken);
    taken->status = VoiceIdle;
    showNote(s, *taken);
    startVoice(s, *taken, ch, note, velocity);
}

void handleNoteOff(SynthesisState& s, int ch, int note) {
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.status != VoiceHeld || voice.channel != ch || voice.note != note) continue;
        letKeyUp(s, voice);
        return;
    }
}

void keyPressure(SynthesisState& s, int ch, int note, int pressure) {
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.status != VoiceHeld || voice.channel != ch || voice.note != note) continue;
        // The pressure deepens the note's vibrato; its level stays as struck.
        voice.keyPressure = uint8_t(pressure);
        return;
    }
}

void releaseVoice(SynthesisState& s, VoiceState& voice) {
    if (voice.sample->modes & ModeEnvelope) {
        voice.envelopeNextStage = 3;
        voice.status = VoiceReleasing;
        changeGains(s, voice, [&] {
            nextEnvelopeStage(s, voice);
            computeGains(s, voice);
        });
        showNote(s, voice);
    } else {
        // Without an envelope the resampler lets the voice out of its loop and it ends with
        // its data.
        voice.status = VoiceReleasing;
    }
}

void killVoice(SynthesisState& s, VoiceState& voice) {
    // A voice killed again while it fades goes on fading from where it is.
    if (voice.status != VoiceDying) beginFade(s, voice);
    voice.status = VoiceDying;
    showNote(s, voice);
}

void updateChannelVolume(SynthesisState& s, int ch) {
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.channel != ch || (voice.status != VoiceHeld && voice.status != VoiceSustaining))
            continue;
        changeGains(s, voice, [&] {
            computeAmplitude(s, voice);
            computeGains(s, voice);
        });
    }
}

void updateChannelSends(SynthesisState& s, int ch) {
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.channel != ch || voice.status == VoiceIdle || voice.status == VoiceDying)
            continue;
        changeGains(s, voice, [&] { computeSendGains(s, voice); });
    }
}

void chooseSendBases(SynthesisState& s) {
    // Voices from these on have been idle since the voices were last freed.
    const int32_t voicesEnd = std::min(s.voicesInUse, s.voiceCapacity);
    const int32_t fadingEnd = std::min(s.fadingInUse, s.voiceCapacity);
    // With the effects off, every send base stays 0 and no voice needs counting.
    int32_t voicesSending[2][128] = {};
    int32_t sounding = 0;
    if (s.effects) {
        auto count = [&](const VoiceState& voice) {
            if (voice.status == VoiceIdle) return;
            const ChannelState& channel = s.channels[voice.channel];
            ++voicesSending[0][channel.reverbSend & 0x7F];
            ++voicesSending[1][channel.chorusSend & 0x7F];
            ++sounding;
        };
        for (int32_t i = 0; i < voicesEnd; ++i) count(s.voices[i]);
        for (int32_t i = 0; i < fadingEnd; ++i) count(s.fadingVoices[i]);
    }
    int32_t shift[2];
    for (int32_t effect = 0; effect < 2; ++effect) {
        // With nothing sounding, the effects take nothing from the mix (and can fall idle).
        int32_t base = 0;
        if (s.effects && sounding > 0) {
            const int32_t* sending = voicesSending[effect];
            base = s.sendBases[effect];
            // A base that half the voices or more use stays: no other can have more. That is
            // what songs mostly do, and saves a search over the sends for every block.
            int32_t most = sending[base];
            if (2 * most < sounding) {
                for (int32_t send = 0; send < 128; ++send) {
                    if (sending[send] > most) {
                        most = sending[send];
                        base = send;
                    }
                }
            }
        }
        shift[effect] = s.sendBases[effect] - base;
        s.sendBases[effect] = base;
    }
    if (shift[0] == 0 && shift[1] == 0) return;
    for (int32_t i = 0; i < voicesEnd; ++i)
        if (s.voices[i].status != VoiceIdle) moveSendBases(s, s.voices[i], shift);
    for (int32_t i = 0; i < fadingEnd; ++i)
        if (s.fadingVoices[i].status != VoiceIdle) moveSendBases(s, s.fadingVoices[i], shift);
}

void updateChannelPan(SynthesisState& s, int ch) {
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.channel != ch || (voice.status != VoiceHeld && voice.status != VoiceSustaining))
            continue;
        changeGains(s, voice, [&] {
            voice.pan = s.channels[ch].pan;
            computeAmplitude(s, voice);
            computeGains(s, voice);
        });
    }
}

void updateChannelPitch(SynthesisState& s, int ch) {
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.channel == ch && voice.status != VoiceIdle) computeStep(s, voice);
    }
}

void releaseSustained(SynthesisState& s, int ch) {
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        // The sostenuto pedal goes on holding the notes it caught.
        if (voice.channel == ch && voice.status == VoiceSustaining && !voice.sostenutoHeld)
            releaseVoice(s, voice);
    }
}

void killChannelVoices(SynthesisState& s, int ch) {
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.channel == ch && voice.status != VoiceIdle && voice.status != VoiceDying)
            killVoice(s, voice);
    }
}

void releaseChannelNotes(SynthesisState& s, int ch) {
    s.ui->message(EngineReport, 3, "All notes off on channel %d", ch);
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.channel == ch && voice.status == VoiceHeld) letKeyUp(s, voice);
    }
}

void resetChannelControls(SynthesisState& s, int ch) {
    ChannelState& channel = s.channels[ch];
    channel.volume = 90;
    channel.expression = 127;
    channel.sustain = 0;
    channel.pitchWheel = 0x2000;
    channel.bendFactor = 0.0f;
    // The performance controllers too; the tunings stay.
    channel.modulation = 0;
    channel.pressure = 0;
    channel.sostenuto = 0;
    channel.softPedal = 0;
    for (int32_t i = 0; i < s.voiceCapacity; ++i)
        if (s.voices[i].channel == ch) s.voices[i].keyPressure = 0;
}

void resetChannelState(SynthesisState& s, int ch) {
    resetChannelControls(s, ch);
    ChannelState& channel = s.channels[ch];
    channel.program = s.defaultProgram;
    channel.pan = -1;
    channel.bendRange = 2;
    channel.bank = 0;
    channel.fineTuning = 0;
    channel.coarseTuning = 0;
    channel.reverbSend = 0;
    channel.chorusSend = 0;
}

void resetChannelStates(SynthesisState& s) {
    for (int ch = 0; ch < ChannelCount; ++ch) resetChannelState(s, ch);
}

void resetChannels(SynthesisState& s) {
    resetChannelStates(s);
    s.masterVolume = MasterVolumeFull;
    freeAllVoices(s);
    s.sendBases[0] = s.sendBases[1] = 0;
}

void freeAllVoices(SynthesisState& s) {
    // Back to the voices of a new synthesis, not only idle: a note without envelope takes its
    // first tremolo update from what the voice before it left, so a song played a second time
    // by the same player (or played after a seek to its start) would not sound as the first.
    std::fill(s.voices.get(), s.voices.get() + s.voiceCapacity, VoiceState{});
    std::fill(s.fadingVoices.get(), s.fadingVoices.get() + s.voiceCapacity, VoiceState{});
    s.voicesInUse = 0;
    s.fadingInUse = 0;
}
