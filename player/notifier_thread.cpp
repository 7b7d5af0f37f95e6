/*
 * Runs one thread that waits on songFinished and sends CmdSongFinished through the dispatcher most
 * recently stored.
 */
#include "player/notifier_thread.h"

#include <atomic>
#include <mutex>

#include "player/command_dispatcher.h"
#include "platform/thread_start.h"

// Allocated and never freed, so the thread can still use it while the process exits.
EventSemaphore& songFinished = *new EventSemaphore;

namespace {

std::atomic<CommandDispatcher*> notifierDispatcher{nullptr};

}  // namespace

int32_t start_notifier_thread(CommandDispatcher& dispatcher) {
    static std::once_flag started;
    static int32_t result = -1;
    // Stored on every call, but only the first call starts a thread; later calls return that first
    // result.
    notifierDispatcher = &dispatcher;
    std::call_once(started, [] {
        result = start_thread(notifier_thread, NotifierThreadStackBytes, nullptr);
    });
    return result;
}

void notifier_thread() {
    for (;;) {
        songFinished.wait();
        // Reset after each wake so that the next post wakes the thread again.
        songFinished.reset();
        if (CommandDispatcher* dispatcher = notifierDispatcher.load())
            dispatcher->send(CmdSongFinished);
    }
}
