// Channel and voice events: note on and off with voice taking, the choice of instrument and
// sample, release and kill, key pressure, the controller follow-ups and the resets.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/control/control_interface.h"
#include "engine/driver/synth_settings.h"
#include "engine/instruments/patch_bank.h"
#include "engine/playback/song_player.h"
#include "engine/synth/voice_mixer.h"
#include "engine/synth/voice_state.h"

ChannelState channels[ChannelCount];
VoiceState voices[MaxVoices];

namespace {

// Voices that may be allocated and mixed; the settings keep it within 1..48.
int32_t activeVoices() { return std::clamp(synth_settings.voices, 0, int32_t(MaxVoices)); }

void showNote(const VoiceState& voice) { currentInterface->showNote(voiceIndex(voice)); }

bool isDrumChannel(int channel) { return (synth_settings.drum_channels >> channel) & 1; }

// The instrument of a slot, or null when the bank does not exist or the slot has none.
PatchInstrument* slotInstrument(PatchBank* const* banks, int32_t bank, int32_t slot) {
    if (bank < 0 || bank > 127 || slot < 0 || slot > 127 || !banks[bank]) return nullptr;
    PatchInstrument* instrument = banks[bank]->slots[slot].instrument;
    return instrument == NeededMarker ? nullptr : instrument;
}

PatchInstrument* bankOrFirstBank(PatchBank* const* banks, int32_t bank, int32_t slot) {
    if (PatchInstrument* instrument = slotInstrument(banks, bank, slot)) return instrument;
    return slotInstrument(banks, 0, slot);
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

// Starts note `note` on `voice`; leaves the voice untouched when the channel has no
// instrument for it.
void startVoice(VoiceState& voice, int ch, int note, int velocity) {
    const ChannelState& channel = channels[ch];
    PatchInstrument* instrument;
    bool drum = isDrumChannel(ch);
    if (drum) {
        instrument = bankOrFirstBank(drumSets, channel.bank, note);
        if (!instrument) return;
        if (instrument->sampleCount != 1)
            ENGINE_MESSAGE(EngineReport, 1, "Strange: percussion instrument with %d samples!",
                           instrument->sampleCount);
    } else if (channel.program == -1) {
        instrument = defaultPatchInstrument;
    } else {
        instrument = bankOrFirstBank(toneBanks, channel.bank, channel.program);
    }
    if (!instrument || instrument->sampleCount < 1 || !instrument->samples) return;

    uint8_t fixedNote = instrument->samples[0].fixedNote;
    voice.noteFrequency = noteFrequencies[(fixedNote != 0 ? fixedNote : note) & 0x7F];
    PatchSample* sample = drum ? instrument->samples : chooseSample(*instrument, voice.noteFrequency);

    voice.sample = sample;
    voice.status = VoiceHeld;
    voice.channel = uint8_t(ch);
    voice.note = uint8_t(note);
    voice.velocity = uint8_t(velocity);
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

    computeStep(voice);
    computeAmplitude(voice);
    if (sample->modes & ModeEnvelope) {
        voice.envelopeNextStage = 0;
        voice.envelopeLevel = 0;
        voice.controlCountdown = 0;
        nextEnvelopeStage(voice);
    } else {
        // controlCountdown keeps its last value: the first tremolo update of such a note
        // comes within one control period.
        voice.envelopeStep = 0;
    }
    computeGains(voice);
    showNote(voice);
}

// How loud a voice is for the choice of a voice to take.
int32_t loudness(const VoiceState& voice) {
    if (voice.panMode == PanSpread) return std::max(voice.leftGain, voice.rightGain);
    return voice.leftGain;
}

}  // namespace

void handleNoteOn(int ch, int note, int velocity) {
    VoiceState* freeVoice = nullptr;
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.status == VoiceIdle)
            freeVoice = &voice;
        else if (voice.channel == ch && voice.note == note)
            killVoice(voice);
    }
    if (freeVoice) {
        startVoice(*freeVoice, ch, note, velocity);
        return;
    }

    // No free voice: take the quietest of the voices whose key is up.
    VoiceState* taken = nullptr;
    int32_t lowest = 0x7FFFFFFF;
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.status != VoiceSustaining && voice.status != VoiceReleasing) continue;
        int32_t level = loudness(voice);
        if (level < lowest) {
            lowest = level;
            taken = &voice;
        }
    }
    if (!taken) {
        ++songState.lostCount;
        return;
    }
    ++songState.cutCount;
    taken->status = VoiceIdle;
    showNote(*taken);
    startVoice(*taken, ch, note, velocity);
}

void handleNoteOff(int ch, int note) {
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.status != VoiceHeld || voice.channel != ch || voice.note != note) continue;
        if (channels[ch].sustain != 0) {
            voice.status = VoiceSustaining;
            showNote(voice);
        } else {
            releaseVoice(voice);
        }
        return;
    }
}

void keyPressure(int ch, int note, int pressure) {
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.status != VoiceHeld || voice.channel != ch || voice.note != note) continue;
        voice.velocity = uint8_t(pressure);
        computeAmplitude(voice);
        computeGains(voice);
        return;
    }
}

void releaseVoice(VoiceState& voice) {
    if (voice.sample->modes & ModeEnvelope) {
        voice.envelopeNextStage = 3;
        voice.status = VoiceReleasing;
        nextEnvelopeStage(voice);
        computeGains(voice);
        showNote(voice);
    } else {
        // Without an envelope the resampler lets the voice out of its loop and it ends with
        // its data.
        voice.status = VoiceReleasing;
    }
}

void killVoice(VoiceState& voice) {
    // A voice killed again while it fades goes on fading from where it is.
    if (voice.status != VoiceDying) voice.fadeLeftStep = 0;
    voice.status = VoiceDying;
    showNote(voice);
}

void updateChannelVolume(int ch) {
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.channel != ch || (voice.status != VoiceHeld && voice.status != VoiceSustaining))
            continue;
        computeAmplitude(voice);
        computeGains(voice);
    }
}

void updateChannelPan(int ch) {
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.channel != ch || (voice.status != VoiceHeld && voice.status != VoiceSustaining))
            continue;
        voice.pan = channels[ch].pan;
        computeAmplitude(voice);
        computeGains(voice);
    }
}

void updateChannelPitch(int ch) {
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.channel == ch && voice.status != VoiceIdle) computeStep(voice);
    }
}

void releaseSustained(int ch) {
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.channel == ch && voice.status == VoiceSustaining) releaseVoice(voice);
    }
}

void killChannelVoices(int ch) {
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.channel == ch && voice.status != VoiceIdle && voice.status != VoiceDying)
            killVoice(voice);
    }
}

void releaseChannelNotes(int ch) {
    ENGINE_MESSAGE(EngineReport, 3, "All notes off on channel %d", ch);
    for (int32_t i = activeVoices() - 1; i >= 0; --i) {
        VoiceState& voice = voices[i];
        if (voice.channel != ch || voice.status != VoiceHeld) continue;
        if (channels[ch].sustain != 0) {
            voice.status = VoiceSustaining;
            showNote(voice);
        } else {
            releaseVoice(voice);
        }
    }
}

void resetChannelControls(int ch) {
    ChannelState& channel = channels[ch];
    channel.volume = 90;
    channel.expression = 127;
    channel.sustain = 0;
    channel.pitchWheel = 0x2000;
    channel.bendFactor = 0.0f;
}

void resetChannels() {
    for (int ch = 0; ch < ChannelCount; ++ch) {
        resetChannelControls(ch);
        ChannelState& channel = channels[ch];
        channel.program = synth_settings.default_program;
        channel.pan = -1;
        channel.bendRange = 2;
        channel.bank = 0;
    }
    freeAllVoices();
}

void freeAllVoices() {
    for (VoiceState& voice : voices) voice.status = VoiceIdle;
}
