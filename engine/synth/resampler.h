// The resampler: reads a voice's sample at its pitch with linear interpolation, follows loops
// and vibrato, and frees the voice when its data ends. Also pre-resamples fixed-note samples.
#pragma once

#include <cstdint>

#include "engine/synth/voice_state.h"

// Returns *frames values of the voice (at most VoiceSampleFrames) and lowers *frames when the
// voice's data ends in this call (the voice is then idle). The result is s.voiceSampleBuffer
// or a place in the sample's own data (pre-resampled samples).
const int16_t* fetchVoiceSamples(SynthesisState& s, VoiceState& voice, int32_t* frames);

// The six loops; each writes its values from `out` on and returns the number produced.
int32_t playToEnd(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames);
int32_t playLoop(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames);
int32_t playBidirectional(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames);
int32_t playToEndVibrato(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames);
int32_t playLoopVibrato(SynthesisState& s, VoiceState& voice, int16_t* out, int32_t frames);
int32_t playBidirectionalVibrato(SynthesisState& s, VoiceState& voice, int16_t* out,
                                 int32_t frames);

// Advances the vibrato by one tick; returns the new step (negated when `backwards`).
int32_t stepVibrato(const SynthesisState& s, VoiceState& voice, bool backwards);
// Advances the modulation vibrato by one update: its bend, the voice's frequency and step,
// and the frames until its next update.
void stepModulation(SynthesisState& s, VoiceState& voice);
