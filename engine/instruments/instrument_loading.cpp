#include "engine/instruments/instrument_loading.h"

#include <cstring>
#include <string>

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
// without one, and adds those whose patch file was named but not loaded to `unloaded`.
int32_t loadBank(Synth& synth, NeededSlots& needed, InterfaceMode& ui, int32_t outputRate,
                 BankKind kind, int32_t number, int32_t& unloaded) {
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
            ++unloaded;
            continue;
        }
        loadedBank(synth, ui, kind, number).instruments[i] = instrument;
    }
    return failures;
}

// Drops the table's reference to every instrument of its banks.
void dropBankInstruments(InstrumentTable& table) {
    for (int32_t b = 127; b >= 0; --b) {
        for (LoadedBank* bank : {table.tone[b], table.drum[b]}) {
            if (!bank) continue;
            for (PatchInstrument*& instrument : bank->instruments) {
                releaseInstrument(instrument);
                instrument = nullptr;
            }
        }
    }
}

// Whether a slot the song needs has an instrument after the loads: its own, or bank 0's that
// plays in its place.
bool anyNeededInstrument(const Synth& synth, const NeededSlots& needed) {
    for (BankKind kind : {BankKind::Tone, BankKind::Drum}) {
        for (int32_t b = 0; b < 128; ++b) {
            const std::bitset<128>& wanted = needed.of(kind)[b];
            if (wanted.none()) continue;
            for (int32_t i = 0; i < 128; ++i)
                if (wanted[i] && (synth.instruments.find(kind, b, i) ||
                                  synth.instruments.find(kind, 0, i)))
                    return true;
        }
    }
    return false;
}

}  // namespace

int32_t loadNeededInstruments(Synth& synth, NeededSlots& needed, InterfaceMode& ui,
                              int32_t outputRate) {
    std::lock_guard<std::mutex> hold(synth.instrumentsLock);
    // Instruments are converted for a rate, a control ratio and a decay: those converted for
    // others would play their envelopes, tremolo, vibrato and pre-resampled drums wrongly.
    InstrumentTable& table = synth.instruments;
    const SynthSettings& settings = synth.settings;
    if (table.outputRate != outputRate || table.controlRatio != settings.control_ratio ||
        table.fastDecay != settings.fast_decay) {
        dropBankInstruments(table);
        table.outputRate = outputRate;
        table.controlRatio = settings.control_ratio;
        table.fastDecay = settings.fast_decay;
    }
    int32_t failures = 0;
    int32_t unloaded = 0;
    for (int32_t b = 127; b >= 0; --b) {
        if (synth.configuration.toneBanks[b])
            failures += loadBank(synth, needed, ui, outputRate, BankKind::Tone, b, unloaded);
        if (synth.configuration.drumSets[b])
            failures += loadBank(synth, needed, ui, outputRate, BankKind::Drum, b, unloaded);
    }
    // A configuration that maps none of the song's instruments has said so slot by slot; a
    // song whose patch files were all named and none found is what a missing instrument set
    // looks like, and gets the folders and the package.
    if (unloaded > 0 && !anyNeededInstrument(synth, needed)) {
        reportPatchesNotLoaded(ui, synth.configuration.searchPath,
                               "The song's instruments");
        ++ui.partlyPlayedSongs;
    }
    return failures;
}

void reportPatchesNotLoaded(InterfaceMode& ui, const SearchPath& path, const char* what) {
    std::string folders;
    for (const SearchPath::Directory* directory = path.first(); directory;
         directory = directory->next) {
        if (!folders.empty()) folders += ", ";
        folders += directory->name;
    }
    if (folders.empty()) folders = "no folder (the search path is empty)";
    ui.message(EngineReport, 0,
               "%s could not be loaded; patch files were looked for in %s. The default "
               "instruments are the patches of the Debian package freepats "
               "(apt install freepats)",
               what, folders.c_str());
}

void freeBankInstruments(Synth& synth) {
    std::lock_guard<std::mutex> hold(synth.instrumentsLock);
    dropBankInstruments(synth.instruments);
}

int32_t loadDefaultPatch(Synth& synth, InterfaceMode& ui, int32_t outputRate, const char* name) {
    std::lock_guard<std::mutex> hold(synth.instrumentsLock);
    PatchInstrument* instrument =
        loadPatch(loadingFor(synth, ui, outputRate), name, -1, -1, -1, 0, 0, 0);
    if (!instrument) return -1;
    releaseInstrument(synth.instruments.defaultInstrument);
    synth.instruments.defaultInstrument = instrument;
    synth.settings.default_program = -1;
    return 0;
}
