// Placeholder: the song loop is being written.
#include "engine/song_player.h"

#include "engine/mix_buffer.h"

MixBuffer mixBuffer;
SongState songState;

void playFileList(int32_t, char**) {}
// Any file name yields ResultFailed.
int32_t playFile(const char*) { return ResultFailed; }
// Returns ResultSongEnd at once and handles none of the events.
int32_t playSong(SongEvent*, int32_t, int32_t) { return ResultSongEnd; }
// Rendering and command polling always report ResultContinue; the functions below do nothing.
int32_t renderSamples(int32_t) { return ResultContinue; }
void renderFrames(int32_t) {}
int32_t pollCommands() { return ResultContinue; }
void seekTo(int32_t) {}
void replayControllers(int32_t) {}
void updateMasterGain() {}
