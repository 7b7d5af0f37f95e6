// An event semaphore: a flag that stays posted until it is reset, so a post made before the
// wait is not lost. Any thread may post, reset or wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class EventSemaphore {
public:
    explicit EventSemaphore(bool posted = false) : posts_(posted ? 1 : 0) {}
    EventSemaphore(const EventSemaphore&) = delete;
    EventSemaphore& operator=(const EventSemaphore&) = delete;

    // Sets the semaphore and wakes every waiter.
    void post();
    // Clears it; returns how many posts it had received since the last reset (0 = was clear).
    uint32_t reset();
    // Returns true as soon as the semaphore is posted (at once when it already is), false when
    // `timeoutMs` milliseconds pass first. A negative time-out waits without limit. Does not
    // reset the semaphore.
    bool wait(int32_t timeoutMs = -1);
    bool posted() const;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    uint32_t posts_;
};
