// Synthesis state: the 16 MIDI channels and the voices of one song, with what they play with.
// The code of this folder works on it: channel and voice events, gains, envelopes, tremolo and
// vibrato, the mixers, and the resampler with its interpolation. This folder includes the
// instruments (engine/instruments/), the configuration and the control interface, and nothing
// above it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/config/synth_settings.h"
#include "engine/control/control_interface.h"
#include "engine/instruments/instrument_table.h"
#include "engine/instruments/note_frequencies.h"
#include "engine/instruments/patch_instrument.h"
#include "engine/synth/ramp_runs.h"

struct ChannelState {
    int32_t bank;        // tone bank of program lookups; on a drum channel the drum set
    int32_t program;     // 0..127; -1 = the default instrument
    int32_t volume;      // controller 7
    int32_t sustain;     // controller 64 as received; 0 = off
    int32_t pan;         // controller 10; -1 = each note takes its sample's panning
    int32_t pitchWheel;  // 0..0x3FFF, 0x2000 = no bend
    int32_t expression;  // controller 11
    int32_t bendRange;   // semitones for the full wheel travel
    float bendFactor;    // frequency factor of the current bend; 0 = not computed yet
    int32_t reverbSend;  // controller 91, 0..127
    int32_t chorusSend;  // controller 93, 0..127
    // Performance controllers and tunings (channel_controllers.cpp).
    int32_t modulation;    // controller 1, 0..127: vibrato depth
    int32_t pressure;      // channel pressure, 0..127: vibrato depth
    int32_t sostenuto;     // controller 66 as received; 64 or more = down
    int32_t softPedal;     // controller 67 as received; 64 or more = down
    int32_t fineTuning;    // registered parameter 1 less 0x2000: 8192 = 100 cents; 0 = none
    int32_t coarseTuning;  // registered parameter 2 less 64: semitones; 0 = none
};

constexpr int ChannelCount = 16;

// The master volume a song starts with: the largest 14-bit value.
constexpr int32_t MasterVolumeFull = 0x3FFF;

enum VoiceStatus : uint8_t {
    VoiceIdle = 0,
    VoiceHeld = 1,
    VoiceSustaining = 2,  // key released while sustain was on; sounds as if held
    VoiceReleasing = 3,
    VoiceDying = 4,       // fading out over 5 ms of its own, then freed
};

enum PanMode : int32_t {
    PanSpread = 0,     // left with leftGain, right with rightGain
    PanHardLeft = 1,   // left only, with leftGain
    PanHardRight = 2,  // right only, with leftGain
    PanCentred = 3,    // both sides (or the one channel) with leftGain
};

// Positions and steps are fixed point with 12 fraction bits; frequencies in thousandths of a
// hertz; envelope levels 0..255 << 22.
struct VoiceState {
    uint8_t status;  // VoiceStatus
    uint8_t channel;
    uint8_t note;
    uint8_t velocity;
    PatchSample* sample;  // owned by the instrument
    int32_t noteFrequency;
    int32_t frequency;
    int32_t samplePosition;
    int32_t sampleStep;  // negative while a bidirectional loop runs backwards
    int32_t envelopeLevel;
    int32_t envelopeGoal;
    int32_t envelopeStep;  // 0 = envelope at rest
    int32_t tremoloSweepStep;
    int32_t tremoloSweepLevel;
    int32_t tremoloAngle;  // 32768 units per cycle, wraps modulo 2^32
    int32_t tremoloAngleStep;  // 0 = no tremolo
    int32_t vibratoSweepStep;
    int32_t vibratoSweepLevel;
    int32_t leftGain;   // 0..8191, left or only side
    int32_t rightGain;  // 0..8191, right side with PanSpread
    float leftAmplitude;
    float rightAmplitude;
    float tremoloFactor;  // 0.5..1.0
    int32_t vibratoTick;       // 0..63
    int32_t vibratoPeriod;     // frames between vibrato updates; 0 = no vibrato
    int32_t vibratoCountdown;
    int32_t envelopeNextStage;  // 0..6
    int32_t controlCountdown;   // frames left until the next envelope and tremolo update
    int32_t pan;
    int32_t panMode;  // PanMode
    // Polyphonic key pressure, 0..127: vibrato depth of this note alone.
    uint8_t keyPressure;
    // Held by the sostenuto pedal: the key was down when the pedal went down.
    bool sostenutoHeld;
    // The vibrato of the modulation controllers: its phase (2^32 a cycle), frames until its
    // next update, and the bend in cents of the last update (0 = none).
    uint32_t modulationPhase;
    int32_t modulationCountdown;
    float modulationCents;
    // Gains of the sends to the reverberation and the chorus: what the channel's controllers
    // 91 and 93 send of the mean of the two sides beyond the sends the effects take from the
    // whole mix (SynthesisState::sendBases); negative where the channel sends less.
    int32_t reverbGain;
    int32_t chorusGain;
    // The ramp of the gains the mixers apply, on each destination (MixSide): from the gains
    // reached when it began to those of the change that began it, over a control period, or
    // to 0 over the fade of a killed voice. No frames left: no ramp, the gains are the voice's.
    int32_t rampFrom[4];
    int32_t rampTo[4];
    int32_t rampLength;      // frames
    int32_t rampFramesLeft;
    // Cached steps per vibrato slot; 0 = not computed. Last, so that the fields of every
    // control update above share fewer cache lines.
    int32_t vibratoSteps[32];
};

// The destinations of a voice's gains: the two sides of the mix (the left one alone in mono)
// and the two sends.
enum MixSide { SideLeft = 0, SideRight = 1, SideReverb = 2, SideChorus = 3, MixSides = 4 };

// A voice's gains as computeGains leaves them.
struct VoiceGains {
    int32_t left, right, reverb, chorus, panMode;
    bool operator==(const VoiceGains&) const = default;
};
inline VoiceGains gainsOf(const VoiceState& voice) {
    return {voice.leftGain, voice.rightGain, voice.reverbGain, voice.chorusGain, voice.panMode};
}

// The modulation vibrato's updates at an output rate: frames between them, and the phase
// (2^32 a cycle) each advances by. Worked out once per rate, not at every update.
struct ModulationTiming {
    int32_t rate = 0;  // the output rate they were worked out for; 0 = none yet
    int32_t period = 1;
    uint32_t phaseStep = 0;
};

// Frames the resampler hands to the mixers at most at once (one block of the mix buffer).
constexpr int32_t VoiceSampleFrames = 4096;

struct SynthesisState {
    // Room for `voiceCapacity` voices (at most MaxVoices), all idle.
    explicit SynthesisState(int32_t voiceCapacity = MaxVoices);

    // What the voices play with; set before a song starts and left alone while it plays.
    const InstrumentTable* instruments = nullptr;
    InterfaceMode* ui = nullptr;  // shows notes and takes the synthesis's messages
    int32_t outputRate = 44100;
    bool mono = false;            // one value per frame; else left and right
    int32_t controlRatio = 1;     // output frames per envelope and tremolo update, 1..255
    int32_t voiceCount = 0;       // voices that may be allocated and mixed, 0..voiceCapacity
    uint32_t drumChannels = 0x8200;
    int32_t defaultProgram = 0;
    float masterGain = 0.7f;      // amplification / 100, at most 1
    // The song's master volume (system exclusive), 0..MasterVolumeFull.
    int32_t masterVolume = MasterVolumeFull;
    // Whether channels' sends reach the effects; the sends the effects take from the whole
    // mix (reverberation, chorus; 0..127), chosen as those most sounding voices share.
    bool effects = true;
    int32_t sendBases[2] = {0, 0};
    // Set by the mixers when a voice sent something of its own, until the player takes them.
    bool reverbSent = false, chorusSent = false;
    // Weights of the ramps of a control period and of a killed voice's fade (5 ms).
    RampWeights controlRamp;
    RampWeights fadeRamp;

    // Counted while the song plays.
    int32_t cutCount = 0;   // note-ons that took the voice of a sounding note
    int32_t lostCount = 0;  // note-ons dropped for want of a voice

    ChannelState channels[ChannelCount] = {};
    int32_t voiceCapacity;
    std::unique_ptr<VoiceState[]> voices;
    // Voices taken from sounding notes fade out here, beside the voices notes get; as many.
    std::unique_ptr<VoiceState[]> fadingVoices;
    // Every voice from this index on is idle: only a note start makes a voice sound, and it
    // sets this past the voice it starts; the mixing loop lowers it past the voices that fell
    // idle at its end. The mixing loop and the events stop here instead of looking at every
    // voice of a large polyphony.
    int32_t voicesInUse = 0;
    // The same for the fading voices: a taken voice that goes on fading sets it past its own.
    int32_t fadingInUse = 0;
    ModulationTiming modulationTiming;
    // Output of fetchVoiceSamples, overwritten by every call.
    int16_t voiceSampleBuffer[VoiceSampleFrames];
};

// Pitch and level tables, each entry its formula rounded once (to the nearest integer or the
// nearest single-precision value). The note frequencies are beside the instruments
// (engine/instruments/note_frequencies.h).
extern const float pitchFineFactors[256];      // 2^(i / 3072): steps of 1/256 semitone
extern const float pitchSemitoneFactors[128];  // 2^(i / 12)
extern const float levelCurve[128];            // 2^(6 * (i - 127) / 127), 1/64 .. 1

// Channel and voice events, called by the song loop. The controller value itself is stored in
// the ChannelState by the caller before the call.
void handleNoteOn(SynthesisState& s, int channel, int note, int velocity);
void handleNoteOff(SynthesisState& s, int channel, int note);
void keyPressure(SynthesisState& s, int channel, int note, int pressure);
void updateChannelVolume(SynthesisState& s, int channel);
void updateChannelPan(SynthesisState& s, int channel);
void releaseSustained(SynthesisState& s, int channel);
void updateChannelPitch(SynthesisState& s, int channel);
void killChannelVoices(SynthesisState& s, int channel);
void releaseChannelNotes(SynthesisState& s, int channel);
void resetChannelControls(SynthesisState& s, int channel);
// The channels as a song starts them; resetChannels frees every voice as well.
void resetChannelStates(SynthesisState& s);
void resetChannels(SynthesisState& s);
void freeAllVoices(SynthesisState& s);
// One channel's state as a song starts it (what resetChannels does for each channel).
void resetChannelState(SynthesisState& s, int channel);

// Whether the channel plays drums.
inline bool isDrumChannel(const SynthesisState& s, int channel) {
    return (s.drumChannels >> channel) & 1;
}

// The controllers of channel_controllers.cpp: follow-ups of the sostenuto pedal (`wasDown`:
// before the new value), of a tuning and of the master volume; a system reset (every channel
// back to its start state, its notes cut); the cut of the other notes of a drum note's
// exclusive group.
void updateSostenuto(SynthesisState& s, int channel, bool wasDown);
void updateChannelTuning(SynthesisState& s, int channel);
void updateMasterVolume(SynthesisState& s);
void systemReset(SynthesisState& s);
void cutExclusiveGroup(SynthesisState& s, int channel, int note);
// The exclusive group of a drum note (0 = none): notes of one group cut one another.
int exclusiveGroup(int note);
// Whether a pedal value holds the pedal down.
inline bool isPedalDown(int32_t value) { return value >= 64; }
// The depth in cents (each way) of the modulation vibrato of a voice: modulation, channel
// pressure and key pressure add up, and 127 or more gives 50 cents.
double modulationDepth(const SynthesisState& s, const VoiceState& voice);
// The factor the tunings and the modulation vibrato put on a voice's frequency; exactly 1
// when neither acts.
double pitchFactor(const SynthesisState& s, const VoiceState& voice);

void updateChannelSends(SynthesisState& s, int channel);
// Makes the sends that most sounding voices share those the effects take from the whole mix,
// and moves the voices' own sends by the difference.
void chooseSendBases(SynthesisState& s);
// Sets the control ratio, output rate and the ramps' weights that go with them.
void setTiming(SynthesisState& s, int32_t controlRatio, int32_t outputRate);

// Per-voice computations.
void computeAmplitude(const SynthesisState& s, VoiceState& voice);
// The integer gains from the amplitudes, the envelope and the tremolo, and the sends.
void computeGains(const SynthesisState& s, VoiceState& voice);
void computeSendGains(const SynthesisState& s, VoiceState& voice);
// The gains on each destination: the two sides by the pan mode, the two sends. (Inline, as
// the ramps below: the mixers ramp after most control updates at low rates.)
inline void sideGains(const SynthesisState& s, const VoiceGains& gains,
                      int32_t (&sides)[MixSides]) {
    int32_t left = gains.left, right = 0;
    if (!s.mono) {
        switch (gains.panMode) {
            case PanSpread: right = gains.right; break;
            case PanCentred: right = left; break;
            case PanHardLeft: break;
            case PanHardRight: right = left, left = 0; break;
        }
    }
    sides[SideLeft] = left;
    sides[SideRight] = right;
    sides[SideReverb] = gains.reverb;
    sides[SideChorus] = gains.chorus;
}
// The gains the mixers applied last: on the running ramp, or the voice's gains.
void reachedGains(const SynthesisState& s, const VoiceState& voice, int32_t (&sides)[MixSides]);
// A ramp from `from` to `to` over `length` frames, from the next frame on; none if they are
// the same.
inline void beginRamp(VoiceState& voice, const int32_t (&from)[MixSides],
                      const int32_t (&to)[MixSides], int32_t length) {
    bool same = true;
    for (int side = 0; side < MixSides; ++side) {
        voice.rampFrom[side] = from[side];
        voice.rampTo[side] = to[side];
        same = same && from[side] == to[side];
    }
    voice.rampLength = length;
    voice.rampFramesLeft = same ? 0 : length;
}
// After the voice's gains changed: a ramp from `reached` (taken before the change) to the new
// gains over a control period, from the next frame on; none if they are the same.
inline void rampFrom(const SynthesisState& s, VoiceState& voice,
                     const int32_t (&reached)[MixSides]) {
    int32_t to[MixSides];
    sideGains(s, gainsOf(voice), to);
    beginRamp(voice, reached, to, s.controlRamp.length);
}
// A killed voice's ramp from the gains reached down to 0, over its fade.
void beginFade(const SynthesisState& s, VoiceState& voice);
// The voice's own sends (and those of its ramp) after the send bases went down by `shift`.
void moveSendBases(const SynthesisState& s, VoiceState& voice, const int32_t (&shift)[2]);
void computeStep(SynthesisState& s, VoiceState& voice);
void releaseVoice(SynthesisState& s, VoiceState& voice);
void killVoice(SynthesisState& s, VoiceState& voice);

// The voices that events look at: those that may sound (every voice from voicesInUse on is
// idle), so that a large polyphony costs an event no more than the voices in use.
inline int32_t voicesToScan(const SynthesisState& s) {
    return std::min(s.voicesInUse, s.voiceCount);
}

// Index of a voice record, for showNote.
inline int32_t voiceIndex(const SynthesisState& s, const VoiceState& voice) {
    return int32_t(&voice - s.voices.get());
}

// Tells the interface that the voice changed; the fading voices are not shown.
inline void showNote(const SynthesisState& s, const VoiceState& voice) {
    if (&voice >= s.voices.get() && &voice < s.voices.get() + s.voiceCapacity)
        s.ui->showNote(voiceIndex(s, voice));
}
