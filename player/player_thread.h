// The player thread: runs the engine's entry once per play request, with the argument vector,
// and takes part in the Stop handshake with the main thread.
//
// Handshake (the main thread's side is stop_playback in play_control.h): the main thread sets
// stopRequested, asks a running engine to stop through pendingCommand and posts playRequest;
// the player thread, once it is outside the engine, resets playerIdle, clears stopRequested,
// posts stopAcknowledged and waits for resumeAfterStop, after which it posts playerIdle and
// waits for the next play request. A wake-up that finds stopRequested set never starts the
// engine: it is the main thread's nudge for a player thread that was already idle.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/event_semaphore.h"
#include "platform/thread_priority.h"

constexpr size_t PlayerThreadStackBytes = 1000000;

// Semaphores and the mutex; they live until the process ends.
extern EventSemaphore& playRequest;       // posted by the main thread to start the engine
extern EventSemaphore& stopAcknowledged;  // posted by the player thread when a stop is done
extern EventSemaphore& playerIdle;        // reset while the player thread acknowledges a stop
extern EventSemaphore& resumeAfterStop;   // posted by the main thread to end the acknowledgement
extern std::mutex& playerMutex;           // held while the player thread resets playRequest

// Flags shared without locks.
extern std::atomic<int32_t> enginePlaying;   // 1 while the player thread is inside the engine
extern std::atomic<int32_t> stopRequested;   // set by stop_playback, cleared by the acknowledgement
extern std::atomic<int32_t> stopInProgress;  // 1 while stop_playback runs
extern std::atomic<int32_t> devicePaused;    // toggled by every Pause

// Kernel id of the player thread (0 before it starts).
extern std::atomic<ThreadId> playerThreadTid;

// Puts the semaphores and flags in their first state and starts player_thread with a stack of
// PlayerThreadStackBytes. Only the first call starts a thread. Returns 0, or -1 when the
// thread could not start.
int32_t start_player_threads();

// The thread's body; never returns.
void player_thread();

// What the player thread calls; the engine's entry unless a test replaces it (null restores).
using EngineEntry = int32_t (*)(int32_t argc, char** argv);
void set_engine_entry(EngineEntry entry);
