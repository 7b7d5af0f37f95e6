/*
 * A post count guarded by a mutex is the flag: post() raises it and wakes waiters, and wait()
 * tests it under the lock, so a post made before the wait is still seen.
 */
#include "platform/event_semaphore.h"

#include <chrono>

void EventSemaphore::post() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Stopping at UINT32_MAX keeps a wrap from bringing the count back to 0, which would read
        // as clear.
        if (posts_ != UINT32_MAX) ++posts_;
    }
    changed_.notify_all();
}

uint32_t EventSemaphore::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    uint32_t posts = posts_;
    posts_ = 0;
    return posts;
}

bool EventSemaphore::wait(int32_t timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    auto isPosted = [this] { return posts_ != 0; };
    if (timeoutMs < 0) {
        changed_.wait(guard, isPosted);
        return true;
    }
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), isPosted);
}

bool EventSemaphore::posted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return posts_ != 0;
}
