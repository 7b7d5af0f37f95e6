/*
 * Gives a song its own copy of the synth's instrument table, with a reference on every instrument
 * and on the default one, so the synth's later loads and frees leave it untouched. letGo undoes
 * this for the destructor and for a copy that fails partway.
 */
#include "engine/instruments/instrument_view.h"

#include <memory>
#include <mutex>

#include "engine/instruments/patch_loader.h"

InstrumentView::InstrumentView(Synth& synth) {
    std::lock_guard<std::mutex> hold(synth.instrumentsLock);
    const InstrumentTable& shared = synth.instruments;
    table_.defaultInstrument = shared.defaultInstrument;
    retainInstrument(table_.defaultInstrument);
    table_.outputRate = shared.outputRate;
    table_.controlRatio = shared.controlRatio;
    table_.fastDecay = shared.fastDecay;
    try {
        for (BankKind kind : {BankKind::Tone, BankKind::Drum}) {
            for (int32_t b = 0; b < 128; ++b) {
                const LoadedBank* bank = shared.of(kind)[b];
                if (!bank) continue;
                // The unique_ptr holds the copy until it is stored, so a throw here leaks nothing.
                // It is stored only after retaining, so letGo releases exactly what was retained.
                auto copy = std::make_unique<LoadedBank>(*bank);
                for (PatchInstrument* instrument : copy->instruments) retainInstrument(instrument);
                table_.of(kind)[b] = copy.release();
            }
        }
    } catch (...) {
        // Only the banks already stored and the default instrument hold references here, and letGo
        // releases just those.
        letGo();
        throw;
    }
}

InstrumentView::~InstrumentView() { letGo(); }

void InstrumentView::letGo() {
    for (BankKind kind : {BankKind::Tone, BankKind::Drum}) {
        for (LoadedBank*& bank : table_.of(kind)) {
            if (!bank) continue;
            for (PatchInstrument* instrument : bank->instruments) releaseInstrument(instrument);
            delete bank;
            bank = nullptr;
        }
    }
    releaseInstrument(table_.defaultInstrument);
    table_.defaultInstrument = nullptr;
}
