// Loads every patch of the default configuration at 44100 Hz with the default settings, the
// way the engine loads a song's instruments, and prints how long that takes.
//
//     bench_patch_loading [configuration [passes]]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_support.h"
#include "engine/config/config_reader.h"
#include "engine/control/control_interface.h"
#include "engine/driver/synth_settings.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/instruments/patch_bank.h"
#include "output/output_mode.h"

namespace {

// Marks every mapped slot, as a song using every instrument would; returns how many.
int markAll() {
    int marked = 0;
    for (PatchBank* bank : {toneBanks[0], drumSets[0]})
        for (PatchSlot& slot : bank->slots)
            if (slot.patchName) slot.instrument = NeededMarker, ++marked;
    return marked;
}

}  // namespace

int main(int argc, char** argv) {
    const char* configuration = argc > 1 ? argv[1] : KELVRAN_SOURCE_CONFIG_DIR "/kelvran.cfg";
    int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    currentInterface = &bench::quietInterface;
    currentOutputMode->rate = 44100;
    synth_settings.control_ratio = 44100 / 2000;  // what the engine derives for 44100 Hz
    if (read_configuration(configuration) != 0) {
        std::fprintf(stderr, "cannot read %s\n", configuration);
        return 1;
    }

    // The loader writes a progress word per patch to standard output: keep it out of the way.
    std::fflush(stdout);
    int savedStdout = dup(STDOUT_FILENO);
    int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDOUT_FILENO);

    int slots = 0;
    int32_t failed = 0;
    double best = 1e30, total = 0;
    for (int pass = 0; pass < passes; ++pass) {
        slots = markAll();
        auto start = std::chrono::steady_clock::now();
        failed = loadNeededInstruments();
        freeBankInstruments();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                             .count();
        best = std::min(best, seconds);
        total += seconds;
    }

    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    std::printf("%d slots of %s loaded and freed at 44100 Hz, control ratio %d\n", slots,
                configuration, synth_settings.control_ratio);
    std::printf("%d passes: best %.1f ms, mean %.1f ms per pass (%d slots failed, %d error reports per pass)\n",
                passes, best * 1000, total / passes * 1000, int(failed), int(bench::errorReports / passes));
    return failed == 0 ? 0 : 1;
}
