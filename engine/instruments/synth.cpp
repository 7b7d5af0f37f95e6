/*
 * Destroying a synth releases its reference to every loaded instrument, including the default one;
 * instruments still held by songs survive, while the bank records are freed.
 */
#include "engine/instruments/synth.h"

#include <cstdlib>

#include "engine/instruments/patch_loader.h"

Synth::~Synth() {
    for (int32_t b = 0; b < 128; ++b) {
        for (LoadedBank* bank : {instruments.tone[b], instruments.drum[b]}) {
            if (!bank) continue;
            for (PatchInstrument* instrument : bank->instruments) releaseInstrument(instrument);
            std::free(bank);
        }
    }
    releaseInstrument(instruments.defaultInstrument);
}
