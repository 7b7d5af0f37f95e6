// The notifier thread: turns the end of a play list that nobody stopped into command 410 on
// the main thread, so that the buttons return to the stopped state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/event_semaphore.h"

class CommandDispatcher;

// Command sent to the main thread when the engine has returned by itself.
constexpr int32_t CmdSongFinished = 410;

// The thread only waits and makes one queued call to the main thread, but that call goes
// through Qt, and on Linux the stack also holds the thread's own storage of every library.
constexpr size_t NotifierThreadStackBytes = 65536;

// Posted by the player thread when the engine returned without a stop. Lives until the
// process ends.
extern EventSemaphore& songFinished;

// Starts notifier_thread, which sends its commands through `dispatcher` (created on the main
// thread, living as long as the process). Only the first call starts a thread. 0 or -1.
int32_t start_notifier_thread(CommandDispatcher& dispatcher);

// The thread's body: forever waits for songFinished, resets it, and sends command 410,
// returning only when the main thread has handled it.
void notifier_thread();
