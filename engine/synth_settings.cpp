/*
 * Holds the engine's settings in one global object with static storage.
 */
#include "engine/synth_settings.h"

SynthSettings synth_settings;
