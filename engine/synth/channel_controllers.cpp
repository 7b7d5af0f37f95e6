// The controllers songs use beside volume, pan, expression and sustain: the sostenuto pedal,
// the tunings, the modulation vibrato's depth, the master volume, the system resets and the
// exclusive groups of the drum notes. The soft pedal and key pressure act where a note starts
// and where its pressure arrives (channel_events.cpp); the vibrato itself is the resampler's.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/synth/voice_state.h"

void updateSostenuto(SynthesisState& s, int ch, bool wasDown) {
    const ChannelState& channel = s.channels[ch];
    bool down = isPedalDown(channel.sostenuto);
    if (down == wasDown) return;
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.channel != ch || voice.status == VoiceIdle) continue;
        if (down) {
            // Only the notes whose keys are down as the pedal goes down are held by it.
            if (voice.status == VoiceHeld) voice.sostenutoHeld = true;
        } else if (voice.sostenutoHeld) {
            voice.sostenutoHeld = false;
            // A note whose key went up meanwhile ends now, unless the sustain pedal holds it.
            if (voice.status == VoiceSustaining && channel.sustain == 0) releaseVoice(s, voice);
        }
    }
}

void updateChannelTuning(SynthesisState& s, int ch) { updateChannelPitch(s, ch); }

void updateMasterVolume(SynthesisState& s) {
    for (int ch = 0; ch < ChannelCount; ++ch) updateChannelVolume(s, ch);
}

void systemReset(SynthesisState& s) {
    // The notes sounding are cut (each with a kill's fade); everything else starts afresh.
    for (int ch = 0; ch < ChannelCount; ++ch) {
        killChannelVoices(s, ch);
        resetChannelState(s, ch);
    }
    s.masterVolume = MasterVolumeFull;
}

int exclusiveGroup(int note) {
    switch (note) {
        case 42: case 44: case 46: return 1;  // closed, pedal and open hi-hat
        case 71: case 72: return 2;           // short and long whistle
        case 73: case 74: return 3;           // short and long guiro
        case 78: case 79: return 4;           // mute and open cuica
        case 80: case 81: return 5;           // mute and open triangle
        default: return 0;
    }
}

void cutExclusiveGroup(SynthesisState& s, int ch, int note) {
    int group = exclusiveGroup(note);
    if (group == 0 || !isDrumChannel(s, ch)) return;
    for (int32_t i = voicesToScan(s) - 1; i >= 0; --i) {
        VoiceState& voice = s.voices[i];
        if (voice.channel != ch || voice.status == VoiceIdle || voice.status == VoiceDying)
            continue;
        // The same note is cut by the note-on itself.
        if (voice.note != note && exclusiveGroup(voice.note) == group) killVoice(s, voice);
    }
}

double modulationDepth(const SynthesisState& s, const VoiceState& voice) {
    const ChannelState& channel = s.channels[voice.channel];
    // Together they reach no deeper than one of them at its top.
    int amount = std::min(channel.modulation + channel.pressure + voice.keyPressure, 127);
    return 50.0 * amount / 127.0;
}

double pitchFactor(const SynthesisState& s, const VoiceState& voice) {
    const ChannelState& channel = s.channels[voice.channel];
    double cents = channel.coarseTuning * 100.0 + channel.fineTuning * (100.0 / 8192.0) +
                   voice.modulationCents;
    return cents == 0.0 ? 1.0 : std::exp2(cents / 1200.0);
}
