// Loads every slot of the default configuration at 44100 Hz with the default settings, the way
// the engine loads a song's instruments, and prints how long that takes and how many patch
// files it read (slots that load the same file with the same options share one instrument).
//
//     bench_patch_loading [configuration [passes]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "bench/bench_support.h"
#include "engine/config/config_reader.h"
#include "engine/control/control_interface.h"
#include "engine/instruments/instrument_loading.h"

namespace {

// Marks every mapped slot of every bank, as a song using every instrument would; returns how
// many.
int markAll(const Synth& synth, NeededSlots& needed) {
    int marked = 0;
    for (BankKind kind : {BankKind::Tone, BankKind::Drum})
        for (int b = 0; b < 128; ++b) {
            const PatchBank* bank = synth.configuration.banksOf(kind)[b];
            if (!bank) continue;
            for (int i = 0; i < 128; ++i)
                if (bank->slots[i].patchName) {
                    needed.of(kind)[b].set(size_t(i));
                    ++marked;
                }
        }
    return marked;
}

// The instruments the loads made: one per patch file and option set read.
int distinctInstruments(const InstrumentTable& table) {
    std::set<const PatchInstrument*> instruments;
    for (BankKind kind : {BankKind::Tone, BankKind::Drum})
        for (const LoadedBank* bank : table.of(kind))
            if (bank)
                for (const PatchInstrument* instrument : bank->instruments)
                    if (instrument) instruments.insert(instrument);
    return int(instruments.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* configuration = argc > 1 ? argv[1] : KELVRAN_SOURCE_CONFIG_DIR "/kelvran.cfg";
    int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    bench::QuietInterface quiet;
    Synth synth;
    synth.settings.control_ratio = 44100 / 2000;  // what the engine derives for 44100 Hz
    if (read_configuration(synth.configuration, synth.settings, quiet, configuration) != 0) {
        std::fprintf(stderr, "cannot read %s\n", configuration);
        return 1;
    }

    int slots = 0;
    int files = 0;
    int32_t failed = 0;
    double best = 1e30, total = 0, bestCpu = 1e30;
    for (int pass = 0; pass < passes; ++pass) {
        NeededSlots needed;
        slots = markAll(synth, needed);
        auto start = std::chrono::steady_clock::now();
        double cpuStart = bench::processCpuSeconds();
        failed = loadNeededInstruments(synth, needed, quiet, 44100);
        auto loaded = std::chrono::steady_clock::now();
        double cpuLoaded = bench::processCpuSeconds();
        files = distinctInstruments(synth.instruments);
        auto counted = std::chrono::steady_clock::now();
        double cpuCounted = bench::processCpuSeconds();
        freeBankInstruments(synth);
        bestCpu = std::min(bestCpu, bench::processCpuSeconds() - cpuStart - (cpuCounted - cpuLoaded));
        // The count is not part of the load.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start -
                                                       (counted - loaded))
                             .count();
        best = std::min(best, seconds);
        total += seconds;
    }

    std::printf("%d slots of %s loaded and freed at 44100 Hz, control ratio %d: %d patch files "
                "read and converted\n",
                slots, configuration, synth.settings.control_ratio, files);
    std::printf("%d passes: best %.1f ms, mean %.1f ms per pass; best CPU time %.1f ms, %.2f ms "
                "per file read (%d slots failed, %d error reports per pass)\n",
                passes, best * 1000, total / passes * 1000, bestCpu * 1000,
                bestCpu * 1000 / std::max(files, 1), int(failed),
                int(bench::errorReports / passes));
    return failed == 0 ? 0 : 1;
}
