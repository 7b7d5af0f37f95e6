#include "engine/instruments/instrument_loading.h"

#include <cstring>
#include <map>
#include <string>
#include <tuple>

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

// What a slot's instrument is converted from: its patch name and the options the loader gets,
// resolved for the slot. The rate, control ratio and decay are the table's, the same for every
// slot of it.
struct SlotLoad {
    const char* name;
    PatchOptions options;
};

SlotLoad slotLoad(const PatchSlot& slot, BankKind kind, int32_t program) {
    // Drums sound at their own note, once, without loop or envelope unless told otherwise.
    bool drums = kind == BankKind::Drum;
    return {slot.patchName,
            {slot.panning, slot.amplification,
             slot.fixedNote != -1 ? slot.fixedNote : (drums ? program : -1),
             slot.stripLoop != -1 ? slot.stripLoop : (drums ? 1 : -1),
             slot.stripEnvelope != -1 ? slot.stripEnvelope : (drums ? 1 : -1), slot.stripTail}};
}

// Slots that load the same file with options the loader treats alike get the same converted
// instrument: the key leaves out what cannot change the result (no fixed note is note 0, a
// loop or tail is stripped only on 1, an envelope kept on 0, stripped on 1, decided otherwise).
using SharingKey = std::tuple<std::string, int32_t, int32_t, int32_t, bool, int32_t, bool>;

SharingKey sharingKey(const SlotLoad& load) {
    const PatchOptions& o = load.options;
    int32_t envelope = o.stripEnvelope == 0 || o.stripEnvelope == 1 ? o.stripEnvelope : -1;
    return {load.name,        o.panning, o.amplification, o.fixedNote == -1 ? 0 : o.fixedNote,
            o.stripLoop == 1, envelope,  o.stripTail == 1};
}

// The instruments of the table by what they were converted from, each entry borrowing the
// reference of a slot that holds it. Lives for one load, under the instruments lock.
using LoadedFiles = std::map<SharingKey, PatchInstrument*>;

LoadedFiles loadedFiles(const Synth& synth) {
    LoadedFiles files;
    for (BankKind kind : {BankKind::Tone, BankKind::Drum}) {
        for (int32_t b = 0; b < 128; ++b) {
            const LoadedBank* loaded = synth.instruments.of(kind)[b];
            const PatchBank* bank = synth.configuration.banksOf(kind)[b];
            if (!loaded || !bank) continue;
            for (int32_t i = 0; i < 128; ++i) {
                PatchInstrument* instrument = loaded->instruments[i];
                if (instrument && bank->slots[i].patchName)
                    files.emplace(sharingKey(slotLoad(bank->slots[i], kind, i)), instrument);
            }
        }
    }
    return files;
}

// Loads every needed slot of bank `number` that has no instrument; returns how many stayed
// without one, and adds those whose patch file was named but not loaded to `unloaded`. A slot
// whose file and options another slot already loaded takes a reference to that instrument.
int32_t loadBank(Synth& synth, NeededSlots& needed, InterfaceMode& ui, int32_t outputRate,
                 BankKind kind, int32_t number, LoadedFiles& files, int32_t& unloaded) {
    const PatchBank* bank = synth.configuration.banksOf(kind)[number];
    std::bitset<128>& wanted = needed.of(kind)[number];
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

        SlotLoad load = slotLoad(slot, kind, i);
        SharingKey key = sharingKey(load);
        PatchInstrument* instrument = nullptr;
        if (auto found = files.find(key); found != files.end()) {
            instrument = found->second;
            retainInstrument(instrument);  // the slot's own reference
        } else {
            instrument = loadPatch(loadingFor(synth, ui, outputRate), load.name, load.options);
            if (!instrument) {
                ui.message(EngineReport, 0, "Couldn't load instrument %s (%s %d, program %d)",
                           slot.patchName, kindWord(kind), int(number), int(i));
                ++failures;
                ++unloaded;
                continue;
            }
            files.emplace(std::move(key), instrument);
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
    LoadedFiles files = loadedFiles(synth);
    for (int32_t b = 127; b >= 0; --b) {
        if (synth.configuration.toneBanks[b])
            failures +=
                loadBank(synth, needed, ui, outputRate, BankKind::Tone, b, files, unloaded);
        if (synth.configuration.drumSets[b])
            failures +=
                loadBank(synth, needed, ui, outputRate, BankKind::Drum, b, files, unloaded);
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
