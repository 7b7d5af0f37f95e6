// Placeholder: mixing is being written.
#include "engine/voice_mixer.h"

void renderVoice(int32_t*, VoiceState&, int32_t) {}
int nextEnvelopeStage(VoiceState&) { return 0; }
int controlUpdate(VoiceState&) { return 0; }
int stepEnvelope(VoiceState&) { return 0; }
void stepTremolo(VoiceState&) {}
void fadeOut(const int16_t*, int32_t*, VoiceState&, int32_t) {}
void addMono(const int16_t*, int32_t*, VoiceState&, int32_t) {}
void addMonoStepped(const int16_t*, int32_t*, VoiceState&, int32_t) {}
void addSpread(const int16_t*, int32_t*, VoiceState&, int32_t) {}
void addSpreadStepped(const int16_t*, int32_t*, VoiceState&, int32_t) {}
void addBothSides(const int16_t*, int32_t*, VoiceState&, int32_t) {}
void addBothSidesStepped(const int16_t*, int32_t*, VoiceState&, int32_t) {}
void addOneSide(const int16_t*, int32_t*, VoiceState&, int32_t) {}
void addOneSideStepped(const int16_t*, int32_t*, VoiceState&, int32_t) {}
