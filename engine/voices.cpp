// Placeholder: the voices are being written.
#include "engine/voice_state.h"

// One state for each of the ChannelCount channels, kept at namespace scope so all code that refers
// to channels shares this single array.
ChannelState channels[ChannelCount];
// The pool of MaxVoices voice states, likewise one array shared by the whole program.
VoiceState voices[MaxVoices];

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
