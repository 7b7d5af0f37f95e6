#include "engine/instruments/instrument_loading.h"

#include "engine/control/control_interface.h"
#include "engine/driver/synth_settings.h"
#include "engine/instruments/patch_bank.h"
#include "engine/instruments/patch_loader.h"

namespace {

enum class BankKind { Tone, Drum };

const char* kindWord(BankKind kind) { return kind == BankKind::Tone ? "tone bank" : "drum set"; }

PatchBank** banksOf(BankKind kind) { return kind == BankKind::Tone ? toneBanks : drumSets; }

// Loads every marked slot of bank `number`; returns how many stayed without an instrument.
int32_t loadBank(BankKind kind, int32_t number) {
    PatchBank* bank = banksOf(kind)[number];
    bool drums = kind == BankKind::Drum;
    int32_t failures = 0;
    for (int32_t i = 0; i < 128; ++i) {
        PatchSlot& slot = bank->slots[i];
        if (slot.instrument != NeededMarker) continue;

        if (!slot.patchName) {
            ENGINE_MESSAGE(EngineReport, number == 0 ? 0 : 1,
                           "No instrument mapped to %s %d, program %d%s", kindWord(kind),
                           int(number), int(i),
                           number == 0 ? " - this instrument will not be heard" : "");
            // Bank 0 is loaded last in the same pass, so the fallback is loaded there.
            if (number != 0) {
                PatchSlot& fallback = banksOf(kind)[0]->slots[i];
                if (!fallback.instrument) fallback.instrument = NeededMarker;
            }
            slot.instrument = nullptr;
            ++failures;
            continue;
        }

        // Drums sound at their own note, once, without loop or envelope unless told otherwise.
        int32_t fixedNote = slot.fixedNote != -1 ? slot.fixedNote : (drums ? i : -1);
        int32_t stripLoop = slot.stripLoop != -1 ? slot.stripLoop : (drums ? 1 : -1);
        int32_t stripEnvelope = slot.stripEnvelope != -1 ? slot.stripEnvelope : (drums ? 1 : -1);
        slot.instrument = loadPatch(slot.patchName, slot.panning, slot.amplification, fixedNote,
                                    stripLoop, stripEnvelope, slot.stripTail);
        if (!slot.instrument) {
            ENGINE_MESSAGE(EngineReport, 0, "Couldn't load instrument %s (%s %d, program %d)",
                           slot.patchName, kindWord(kind), int(number), int(i));
            ++failures;
        }
    }
    return failures;
}

}  // namespace

int32_t loadNeededInstruments() {
    int32_t failures = 0;
    for (int32_t b = 127; b >= 0; --b) {
        if (toneBanks[b]) failures += loadBank(BankKind::Tone, b);
        if (drumSets[b]) failures += loadBank(BankKind::Drum, b);
    }
    return failures;
}

void freeBankInstruments() {
    for (int32_t b = 127; b >= 0; --b) {
        for (PatchBank* bank : {toneBanks[b], drumSets[b]}) {
            if (!bank) continue;
            for (PatchSlot& slot : bank->slots) {
                if (slot.instrument != NeededMarker) releaseInstrument(slot.instrument);
                slot.instrument = nullptr;
            }
        }
    }
}

int32_t loadDefaultPatch(const char* name) {
    PatchInstrument* instrument = loadPatch(name, -1, -1, -1, 0, 0, 0);
    if (!instrument) return -1;
    releaseInstrument(defaultPatchInstrument);
    defaultPatchInstrument = instrument;
    synth_settings.default_program = -1;
    return 0;
}
