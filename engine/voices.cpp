// Placeholder: the voices are being written.
#include "engine/voice_state.h"

ChannelState channels[ChannelCount];
VoiceState voices[MaxVoices];
int32_t noteFrequencies[128];
float pitchFineFactors[256];
float pitchSemitoneFactors[128];
float levelCurve[128];

void handleNoteOn(int, int, int) {}
void handleNoteOff(int, int) {}
void keyPressure(int, int, int) {}
void updateChannelVolume(int) {}
void updateChannelPan(int) {}
void releaseSustained(int) {}
void updateChannelPitch(int) {}
void killChannelVoices(int) {}
void releaseChannelNotes(int) {}
void resetChannelControls(int) {}
void resetChannels() {}
void freeAllVoices() {}
void computeAmplitude(VoiceState&) {}
void computeGains(VoiceState&) {}
void computeStep(VoiceState&) {}
void releaseVoice(VoiceState&) {}
void killVoice(VoiceState&) {}
