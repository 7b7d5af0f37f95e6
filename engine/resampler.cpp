// Placeholder: the resampler is being written.
#include "engine/resampler.h"

int16_t voiceSampleBuffer[4096];
// Sets the frame count to 0 and returns the shared buffer, so a caller finds no samples to mix.
const int16_t* fetchVoiceSamples(VoiceState&, int32_t* frames) {
    *frames = 0;
    return voiceSampleBuffer;
}
// Each of these play and vibrato steps returns 0 without reading or changing the voice.
int32_t playToEnd(VoiceState&, int32_t) { return 0; }
int32_t playLoop(VoiceState&, int32_t) { return 0; }
int32_t playBidirectional(VoiceState&, int32_t) { return 0; }
int32_t playToEndVibrato(VoiceState&, int32_t) { return 0; }
int32_t playLoopVibrato(VoiceState&, int32_t) { return 0; }
int32_t playBidirectionalVibrato(VoiceState&, int32_t) { return 0; }
int32_t stepVibrato(VoiceState&, bool) { return 0; }
