// Placeholder: the preparation is being written.
#include "engine/event_timing.h"

int32_t samples_per_tick = 0;
uint16_t sample_fraction_per_tick = 0;
void compute_samples_per_tick(int32_t, int32_t) {}
SongEvent* prepare_song_events(SongEventNode*, int32_t, int32_t, int32_t*, int32_t*) {
    return nullptr;
}
