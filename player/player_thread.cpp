#include "player/player_thread.h"

#include "player/argument_vector.h"
#include "player/notifier_thread.h"
#include "player/player_engine.h"
#include "platform/thread_start.h"

// Never destroyed: the player thread may still wait on them while the process ends.
EventSemaphore& playRequest = *new EventSemaphore;
EventSemaphore& stopAcknowledged = *new EventSemaphore;
EventSemaphore& playerIdle = *new EventSemaphore(true);
EventSemaphore& resumeAfterStop = *new EventSemaphore;
std::mutex& playerMutex = *new std::mutex;

std::atomic<int32_t> enginePlaying{0};
std::atomic<int32_t> stopRequested{0};
std::atomic<int32_t> stopInProgress{0};
std::atomic<int32_t> devicePaused{0};
std::atomic<ThreadId> playerThreadTid{0};

namespace {

std::atomic<EngineEntry> engineEntry{nullptr};

void acknowledgeStop() {
    playerIdle.reset();
    stopRequested = 0;
    stopAcknowledged.post();
    resumeAfterStop.wait();
    playerIdle.post();
}

}  // namespace

void set_engine_entry(EngineEntry entry) { engineEntry = entry; }

int32_t start_player_threads() {
    static std::once_flag started;
    static int32_t result = -1;
    std::call_once(started, [] {
        playRequest.reset();
        stopAcknowledged.reset();
        resumeAfterStop.reset();
        playerIdle.reset();
        playerIdle.post();
        ThreadId id = 0;
        result = start_thread(player_thread, PlayerThreadStackBytes, &id);
        playerThreadTid = id;
    });
    return result;
}

void player_thread() {
    for (;;) {
        if (stopRequested) acknowledgeStop();
        playRequest.wait();
        if (stopRequested) continue;  // the nudge of a stop, not a request
        enginePlaying = 1;
        {
            std::lock_guard<std::mutex> guard(playerMutex);
            playRequest.reset();
        }
        // The audio device moves this thread between classes while it plays; every play list
        // starts from the regular class.
        set_thread_priority(PriorityRegular, 0, current_thread_id());
        EngineEntry entry = engineEntry.load();
        (entry ? entry : run_player_engine)(lastArgumentIndex.load() + 1, argumentVector);
        // Closed also when the engine returned before its list (bad settings): a name appended
        // from now on is kept by the main thread, not counted into a list nobody reads.
        player_engine().playCount = 0;
        enginePlaying = 0;
        if (!stopRequested) songFinished.post();
    }
}
