/*
 * Sample storage hands out pointers SampleGuardBefore values into each allocation;
 * fillSampleGuards must run after the values are written, and freeing steps back to the block
 * start.
 */
#include "engine/instruments/sample_data.h"

#include <cstdlib>

#include "engine/config/checked_alloc.h"

int16_t* allocSampleData(InterfaceMode& ui, int32_t count) {
    // A negative count reserves room for the guards only.
    size_t payload = size_t(count < 0 ? 0 : count) * sizeof(int16_t);
    size_t guards = (SampleGuardBefore + SampleGuardAfter) * sizeof(int16_t);
    return static_cast<int16_t*>(checked_alloc_with_extra(ui, payload, guards)) + SampleGuardBefore;
}

void fillSampleGuards(int16_t* data, int32_t count) {
    data[-1] = count > 0 ? data[0] : 0;
    for (int32_t i = 0; i < SampleGuardAfter; ++i) data[count + i] = 0;
}

void freeSampleData(int16_t* data) {
    if (data) std::free(data - SampleGuardBefore);
}
