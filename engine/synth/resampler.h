// The resampler: reads a voice's sample at its pitch with linear interpolation, follows loops
// and vibrato, and frees the voice when its data ends. Also pre-resamples fixed-note samples.
#pragma once

#include <cstdint>

#include "engine/instruments/patch_instrument.h"
#include "engine/synth/voice_state.h"

// Shared output of fetchVoiceSamples, overwritten by every call.
extern int16_t voiceSampleBuffer[4096];

// Returns *frames values of the voice (at most 4096) and lowers *frames when the voice's data
// ends in this call (the voice is then idle). The result is voiceSampleBuffer or a place in
// the sample's own data (pre-resampled samples).
const int16_t* fetchVoiceSamples(VoiceState& voice, int32_t* frames);

// The six loops; each fills voiceSampleBuffer and returns the number of frames produced.
int32_t playToEnd(VoiceState& voice, int32_t frames);
int32_t playLoop(VoiceState& voice, int32_t frames);
int32_t playBidirectional(VoiceState& voice, int32_t frames);
int32_t playToEndVibrato(VoiceState& voice, int32_t frames);
int32_t playLoopVibrato(VoiceState& voice, int32_t frames);
int32_t playBidirectionalVibrato(VoiceState& voice, int32_t frames);

// Advances the vibrato by one tick; returns the new step (negated when `backwards`).
int32_t stepVibrato(VoiceState& voice, bool backwards);

// Converts a fixed-note sample to the output rate for its note (cubic interpolation), so that
// one value per output frame gives the note's pitch; sets sampleRate to 0.
void convertFixedNoteSample(PatchSample& sample);
