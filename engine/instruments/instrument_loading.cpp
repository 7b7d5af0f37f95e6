#include "engine/instruments/instrument_loading.h"

#include <cstring>

#include "engine/config/checked_alloc.h"
#include "engine/instruments/patch_loader.h"

namespace {

const char* kindWord(BankKind kind) { return kind == BankKind::Tone ? "tone bank" : "drum set"; }

PatchLoading loadingFor(const Synth& synth, InterfaceMode& ui, int32_t outputRate) {
    return {ui, synth.configuration.searchPath, outputRate, synth.settings.control_ratio,
            synth.settings.fast_decay};
}

LoadedBank& loadedBank(Synth& synth, InterfaceMode& ui, BankKind kind, int32_t number) {
    LoadedBank*& bank = synth.instruments.of(kind)[number];
    if (!bank) {
        bank = static_cast<LoadedBank*>(checked_alloc(ui, sizeof(LoadedBank)));
        std::memset(bank, 0, sizeof(LoadedBank));
    }
    return *bank;
}

// Loads every needed slot of bank `number` that has no instrument; returns how many stayed
// without one.
int32_t loadBank(Synth& synth, NeededSlots& needed, InterfaceMode& ui, int32_t outputRate,
                 BankKind kind, int32_t number) {
    const PatchBank* bank = synth.configuration.banksOf(kind)[number];
    std::bitset<128>& wanted = needed.of(kind)[number];
    bool drums = kind == BankKind::Drum;
    int32_t failures = 0;
    for (int32_t i = 0; i < 128; ++i) {
        if (!wanted[i] || synth.instruments.find(kind, number, i)) continue;
        const PatchSlot& slot = bank->slots[i];

        if (!slot.patchName) {
            ui.message(EngineReport, number == 0 ? 0 : 1,
                       "No instrument mapped to %s %d, program %d%s", kindWord(kind), int(number),
                       int(i), number == 0 ? " - this instrument will not be heard" : "");
            // Bank 0 is loaded last in the same pass, so the fallback is loaded there.
            if (number != 0) needed.of(kind)[0].set(size_t(i));
            ++failures;
            continue;
        }

        // Drums sound at their own note, once, without loop or envelope unless told otherwise.
        int32_t fixedNote = slot.fixedNote != -1 ? slot.fixedNote : (drums ? i : -1);
        int32_t stripLoop = slot.stripLoop != -1 ? slot.stripLoop : (drums ? 1 : -1);
        int32_t stripEnvelope = slot.stripEnvelope != -1 ? slot.stripEnvelope : (drums ? 1 : -1);
        PatchInstrument* instrument =
            loadPatch(loadingFor(synth, ui, outputRate), slot.patchName, slot.panning,
                      slot.amplification, fixedNote, stripLoop, stripEnvelope, slot.stripTail);
        if (!instrument) {
            ui.message(EngineReport, 0, "Couldn't load instrument %s (%s %d, program %d)",
                       slot.patchName, kindWord(kind), int(number), int(i));
            ++failures;
            continue;
        }
        loadedBank(synth, ui, kind, number).instruments[i] = instrument;
    }
    return failures;
}

}  // namespace

int32_t loadNeededInstruments(Synth& synth, NeededSlots& needed, InterfaceMode& ui,
                              int32_t outputRate) {
    // Instruments kept from songs played at another rate, control ratio or decay (a program
    // that plays list after list may change them between lists) would play wrongly: they are
    // loaded afresh.
    InstrumentConversion conversion{outputRate, synth.settings.control_ratio,
                                    synth.settings.fast_decay};
    if (!(synth.instruments.conversion == conversion)) {
        freeBankInstruments(synth);
        synth.instruments.conversion = conversion;
    }
    int32_t failures = 0;
    for (int32_t b = 127; b >= 0; --b) {
        if (synth.configuration.toneBanks[b])
            failures += loadBank(synth, needed, ui, outputRate, BankKind::Tone, b);
        if (synth.configuration.drumSets[b])
            failures += loadBank(synth, needed, ui, outputRate, BankKind::Drum, b);
    }
    return failures;
}

void freeBankInstruments(Synth& synth) {
    for (int32_t b = 127; b >= 0; --b) {
        for (LoadedBank* bank : {synth.instruments.tone[b], synth.instruments.drum[b]}) {
            if (!bank) continue;
            for (PatchInstrument*& instrument : bank->instruments) {
                releaseInstrument(instrument);
                instrument = nullptr;
            }
        }
    }
}

int32_t loadDefaultPatch(Synth& synth, InterfaceMode& ui, int32_t outputRate, const char* name) {
    PatchInstrument* instrument =
        loadPatch(loadingFor(synth, ui, outputRate), name, -1, -1, -1, 0, 0, 0);
    if (!instrument) return -1;
    releaseInstrument(synth.instruments.defaultInstrument);
    synth.instruments.defaultInstrument = instrument;
    synth.settings.default_program = -1;
    return 0;
}
