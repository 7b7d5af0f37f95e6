// Envelopes, tremolo and the mixing of one voice into the mix buffer.
#pragma once

#include <cstdint>

#include "engine/synth/voice_state.h"

// Adds `frames` frames of the voice into the mix buffer at `position` (the write position).
void renderVoice(SynthesisState& s, int32_t* position, VoiceState& voice, int32_t frames);

// Starts the next envelope stage; 1 if the envelope is over and the voice has been freed.
int nextEnvelopeStage(SynthesisState& s, VoiceState& voice);
// The work of one control period; 1 if the voice ended.
int controlUpdate(SynthesisState& s, VoiceState& voice);
int stepEnvelope(SynthesisState& s, VoiceState& voice);
void stepTremolo(VoiceState& voice);
// Mixes the next `frames` frames of a killed voice's fade: its gains fall by the fade's steps
// from where they stand, and are left where they got to.
void fadeOut(const SynthesisState& s, const int16_t* samples, int32_t* position,
             VoiceState& voice, int32_t frames);

// The eight mixers: `samples` are the voice's resampled values, `position` the first value of
// the destination frames. The stepped ones advance the envelope and tremolo every control
// period of `s`.
void addMono(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
             int32_t frames);
void addMonoStepped(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
                    int32_t frames);
void addSpread(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
               int32_t frames);
void addSpreadStepped(SynthesisState& s, const int16_t* samples, int32_t* position,
                      VoiceState& voice, int32_t frames);
void addBothSides(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
                  int32_t frames);
void addBothSidesStepped(SynthesisState& s, const int16_t* samples, int32_t* position,
                         VoiceState& voice, int32_t frames);
void addOneSide(SynthesisState& s, const int16_t* samples, int32_t* position, VoiceState& voice,
                int32_t frames);
void addOneSideStepped(SynthesisState& s, const int16_t* samples, int32_t* position,
                       VoiceState& voice, int32_t frames);
