/*
 * Installs one handler for the three ending signals that uses a shared atomic pointer to the run,
 * so the handler can remove that run's unfinished output and then end by the same signal.
 */
#include "engine/cli/ending_signals.h"

#include <signal.h>

#include <atomic>

namespace {

// The run whose unfinished output file a terminating signal removes.
std::atomic<const EngineRun*> signalledRun{nullptr};

void endBySignal(int signal) {
    // After forget_ending_signals the pointer is null and the handler only re-raises.
    if (const EngineRun* run = signalledRun.load()) run->removeUnfinishedOutput();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void handle_ending_signals(const EngineRun& run) {
    signalledRun = &run;
    struct sigaction action {};
    action.sa_handler = endBySignal;
    // Every other signal is blocked while the handler runs.
    sigfillset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal already set to SIG_IGN keeps that setting.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
}

void forget_ending_signals() { signalledRun = nullptr; }
