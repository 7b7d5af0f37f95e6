/*
 * Starts a detached pthread with a stack of at least the system minimum and blocks until the new
 * thread has written its own kernel id. A heap-held shared_ptr carries the StartRecord into
 * run_thread, which takes it over, stores the id and posts the semaphore. It then drops its
 * reference before running the function, and the starter reads the id after its wait.
 */
#include "platform/thread_start.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/event_semaphore.h"

namespace {

// Shared by the starter and the new thread; the last one to let go frees it (the thread may
// still be inside post() when the starter's wait returns).
struct StartRecord {
    void (*function)();
    ThreadId id = 0;
    EventSemaphore started;
};

void* run_thread(void* argument) {
    auto* handle = static_cast<std::shared_ptr<StartRecord>*>(argument);
    std::shared_ptr<StartRecord> record = std::move(*handle);
    // The handle was made for this thread alone; if creation fails, the starter deletes it
    // instead.
    delete handle;
    void (*function)() = record->function;
    record->id = current_thread_id();
    record->started.post();
    record.reset();
    function();
    return nullptr;
}

}  // namespace

int32_t start_thread(void (*function)(), size_t stackBytes, ThreadId* id) {
    long smallest = sysconf(_SC_THREAD_STACK_MIN);
    // 16384 is used only when sysconf reports no minimum.
    size_t stack = std::max(stackBytes, static_cast<size_t>(smallest > 0 ? smallest : 16384));

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return -1;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // A stack-size failure is kept in failed, so pthread_create is skipped and the handle is freed
    // below.
    int failed = pthread_attr_setstacksize(&attributes, stack);

    auto record = std::make_shared<StartRecord>();
    record->function = function;
    auto* handle = new std::shared_ptr<StartRecord>(record);
    pthread_t thread;
    if (failed == 0) failed = pthread_create(&thread, &attributes, run_thread, handle);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete handle;
        return -1;
    }

    record->started.wait();
    if (id) *id = record->id;
    return 0;
}
