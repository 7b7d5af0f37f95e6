/*
 * Bank 0 of the global tone and drum tables starts as a static bank, and create_patch_bank
 * allocates further zero-filled banks.
 */
#include "engine/instruments/patch_bank.h"

#include <cstring>

#include "engine/config/checked_alloc.h"

namespace {
PatchBank initialToneBank;
PatchBank initialDrumSet;
}  // namespace

PatchBank* toneBanks[128] = {&initialToneBank};
PatchBank* drumSets[128] = {&initialDrumSet};
PatchInstrument* defaultPatchInstrument = nullptr;

PatchBank* create_patch_bank() {
    auto* bank = static_cast<PatchBank*>(checked_alloc(sizeof(PatchBank)));
    std::memset(bank, 0, sizeof(PatchBank));
    return bank;
}
