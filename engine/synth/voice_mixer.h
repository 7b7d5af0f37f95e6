// Envelopes, tremolo and the mixing of one voice into the mix buffer.
#pragma once

#include <cstdint>

#include "engine/synth/control_update.h"
#include "engine/synth/voice_state.h"

// Adds `frames` frames of the voice into the mix buffer at `position` (the write position),
// and what it sends of its own into the send buffer at `sends` (a pair of values per frame,
// reverberation then chorus; null: nothing is sent).
void renderVoice(SynthesisState& s, int32_t* position, int32_t* sends, VoiceState& voice,
                 int32_t frames);

// The mixers (`samples` are the voice's resampled values, `frame` the first value of the
// destination frames, `sends` their pairs in the send buffer or null). Frames with fixed
// gains, a run of the voice's ramp (at most rampFramesLeft frames), and the frames of a
// sounding voice: its envelope and tremolo updated every control period when `stepped`, its
// gains ramped after every change.
void mixConstant(SynthesisState& s, const int16_t* samples, int32_t* frame, int32_t* sends,
                 const VoiceGains& gains, int32_t frames);
void mixRamp(SynthesisState& s, const int16_t* samples, int32_t* frame, int32_t* sends,
             VoiceState& voice, int32_t frames);
void mixVoice(SynthesisState& s, const int16_t* samples, int32_t* frame, int32_t* sends,
              VoiceState& voice, int32_t frames, bool stepped);
