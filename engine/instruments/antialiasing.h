// The low-pass filter a sample gets when it is loaded for an output rate below its own: a
// sample played at more than one of its values per output frame would otherwise fold its
// upper partials back into the audible band.
#pragma once

#include <cstdint>

#include "engine/control/control_interface.h"
#include "engine/instruments/patch_instrument.h"

// Filters the sample's data (positions and loop points already in fixed point) for playing
// at `step` of its values per output frame at `outputRate`: what would fold back below
// min(outputRate / 2, 20 kHz) is removed, what lies below 90 % of the output's half rate
// (20 kHz at most) is kept. Does nothing where no such fold can happen (steps up to 1, and
// steps whose folds all land above 20 kHz). A looping sample is filtered around its loop as
// it plays: forwards in a ring, forwards and backwards mirrored at the loop points.
void antialiasSample(InterfaceMode& ui, PatchSample& sample, double step, int32_t outputRate);

// The cut-off band of that filter in cycles per sample value: kept up to `pass`, removed from
// `stop` on. False when the step needs no filter.
bool antialiasingBand(double step, int32_t outputRate, double& pass, double& stop);
