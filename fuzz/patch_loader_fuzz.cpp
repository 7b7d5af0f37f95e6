// The bytes as a GF1 patch, loaded at two output rates, with and without fast decay, with the
// option sets a tone bank entry and a drum set entry get. Every instrument that loads is
// checked against what the synthesis relies on: a loop in use inside the data, every value
// and the guard values around them readable.
#include <cstdint>
#include <cstdlib>

#include "engine/instruments/patch_loader.h"
#include "fuzz/fuzz_support.h"

namespace {

struct LoadCase {
    int32_t rate;
    int32_t controlRatio;
    bool fastDecay;
    int32_t panning, amplification, fixedNote, stripLoop, stripEnvelope, stripTail;
};

const LoadCase Cases[] = {
    {44100, 22, true, -1, -1, -1, -1, -1, -1},   // a tone bank entry without options
    {44100, 255, false, -1, -1, 60, 1, 1, -1},   // a drum entry, largest control ratio
    {8000, 4, true, 0, 100, -1, 0, 0, 1},        // keep loop and envelope, strip the tail
    {8000, 1, false, 127, 800, 127, -1, -1, -1}, // a fixed note on a tone bank entry
};

volatile uint32_t checkSink;

void check(const PatchInstrument& instrument) {
    uint32_t sum = 0;  // wraps: only the reads matter
    for (int32_t i = 0; i < instrument.sampleCount; ++i) {
        const PatchSample& s = instrument.samples[i];
        if (s.dataLength < 0 || s.loopStart < 0 || s.loopEnd < 0) std::abort();
        // A loop in use lies inside the data; the points of a dropped loop are not read.
        if ((s.modes & (ModeLoop | ModeBidirectional)) &&
            !(s.loopStart < s.loopEnd && s.loopEnd <= s.dataLength))
            std::abort();
        if (s.sampleRate != 0 && s.rootFreq <= 0) std::abort();
        if (!s.data) continue;
        int32_t values = s.dataLength >> 12;
        for (int32_t k = -1; k <= values + 1; ++k) sum += uint32_t(s.data[k]);
    }
    checkSink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (fuzz_setup(44100), true);
    (void)ready;
    if (!fuzz_write_file("fuzz.pat", data, size)) return 0;
    SearchPath nowhere;
    for (const LoadCase& c : Cases) {
        PatchLoading loading{fuzz_interface(), nowhere, c.rate, c.controlRatio, c.fastDecay};
        PatchInstrument* instrument =
            loadPatch(loading, "fuzz", c.panning, c.amplification, c.fixedNote, c.stripLoop,
                      c.stripEnvelope, c.stripTail);
        if (instrument) check(*instrument);
        releaseInstrument(instrument);
    }
    return 0;
}
