// Envelopes, tremolo and the mixing of one voice into the mix buffer.
#pragma once

#include <cstdint>

#include "engine/synth/voice_state.h"

// Adds `frames` frames of the voice into the mix buffer at `position` (the write position).
void renderVoice(int32_t* position, VoiceState& voice, int32_t frames);

// Starts the next envelope stage; 1 if the envelope is over and the voice has been freed.
int nextEnvelopeStage(VoiceState& voice);
// The work of one control period; 1 if the voice ended.
int controlUpdate(VoiceState& voice);
int stepEnvelope(VoiceState& voice);
void stepTremolo(VoiceState& voice);
// Mixes the next `frames` frames of a killed voice's fade: its gains fall by the fade's steps
// from where they stand, and are left where they got to.
void fadeOut(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);

// The eight mixers: `samples` are the voice's resampled values, `position` the first value of
// the destination frames.
void addMono(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);
void addMonoStepped(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);
void addSpread(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);
void addSpreadStepped(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);
void addBothSides(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);
void addBothSidesStepped(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);
void addOneSide(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);
void addOneSideStepped(const int16_t* samples, int32_t* position, VoiceState& voice, int32_t frames);
