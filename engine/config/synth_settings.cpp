/*
 * Clamps rate/2000 to 1..255: 44100 gives 22, 1000 gives 1.
 */
#include "engine/config/synth_settings.h"

int32_t derived_control_ratio(int32_t rate) {
    int32_t ratio = rate / 2000;
    return ratio < 1 ? 1 : ratio > 255 ? 255 : ratio;
}
