/*
 * Defines the one process-wide settings instance, starting from the struct's defaults.
 */
#include "engine/driver/synth_settings.h"

SynthSettings synth_settings;
