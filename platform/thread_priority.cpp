/*
 * Maps a priority class and delta to a Linux scheduling policy with a nice value or real-time
 * priority and applies it to one thread by kernel id. set_thread_priority first defers to an
 * installed hook. Otherwise it takes the process limits, which are measured once and cached, and
 * turns the class into a SchedulingChoice with scheduling_for. It refuses any choice
 * scheduling_allowed rejects and only then calls applyScheduling. unreachable_classes runs the
 * same two checks at both ends of each class's range to name the classes the process cannot fully
 * use.
 */
#include "platform/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Linux nice range: lower values get a larger share of the CPU.
constexpr int32_t lowestNiceValue = -20;
constexpr int32_t highestNiceValue = 19;
constexpr int capSysNice = 23;  // capability bit that lifts the nice and real-time limits

// Atomic, so a thread setting priorities sees a hook installed from another thread without a lock.
std::atomic<ThreadPriorityHook> installedHook{nullptr};

// Tests the effective capability mask that the kernel lists in hex on the "CapEff:" line. When the
// file or that line is missing, it falls back to asking whether the effective user is root.
bool hasSysNiceCapability() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return geteuid() == 0;
    char line[256];
    bool found = false;
    unsigned long long effective = 0;
    while (std::fgets(line, sizeof line, status)) {
        // sscanf returns 1 only on the line that starts with "CapEff:". Every other line returns
        // 0, so the loop keeps reading.
        if (std::sscanf(line, "CapEff: %llx", &effective) == 1) {
            found = true;
            break;
        }
    }
    std::fclose(status);
    if (!found) return geteuid() == 0;
    return (effective >> capSysNice) & 1;
}

SchedulingLimits measureLimits() {
    SchedulingLimits limits{};
    // errno is cleared first because -1 is a valid nice value, so only errno tells a failed
    // getpriority apart; on failure home is taken as 0.
    errno = 0;
    // The main thread's value (on Linux the nice value belongs to each thread).
    int home = getpriority(PRIO_PROCESS, getpid());
    limits.homeNice = errno == 0 ? home : 0;
    // Returns -1 on error; anything below 1 is treated as no real-time priority at all.
    int maxRealtime = sched_get_priority_max(SCHED_RR);
    if (maxRealtime < 1) maxRealtime = 0;
    if (hasSysNiceCapability()) {
        limits.lowestNice = lowestNiceValue;
        limits.highestRealtime = maxRealtime;
        return limits;
    }
    // RLIMIT_NICE holds 20 - (lowest nice value) so that it is never negative.
    rlimit nice{};
    if (getrlimit(RLIMIT_NICE, &nice) != 0) nice.rlim_cur = 0;
    // A limit of 40 or more already reaches -20. A limit of 25 gives lowestNice -5. A limit of 0
    // gives 20, above every nice value, so only homeNice stays allowed.
    if (nice.rlim_cur == RLIM_INFINITY || nice.rlim_cur >= 40) {
        limits.lowestNice = lowestNiceValue;
    } else {
        limits.lowestNice = 20 - static_cast<int32_t>(nice.rlim_cur);
    }
    rlimit realtime{};
    if (getrlimit(RLIMIT_RTPRIO, &realtime) != 0) realtime.rlim_cur = 0;
    // Capped at the policy's maximum. A failed getrlimit counts as 0, which rules out SCHED_RR.
    limits.highestRealtime = realtime.rlim_cur == RLIM_INFINITY
                                 ? maxRealtime
                                 : static_cast<int32_t>(std::min<rlim_t>(realtime.rlim_cur,
                                                                         maxRealtime));
    return limits;
}

// Names used in the unreachable-class reports; any other value gives "unknown".
const char* className(int32_t priorityClass) {
    switch (priorityClass) {
        case PriorityIdleTime: return "Idle Time";
        case PriorityRegular: return "Regular";
        case PriorityTimeCritical: return "Time Critical";
        case PriorityForegroundServer: return "Foreground Server";
    }
    return "unknown";
}

int32_t applyScheduling(const SchedulingChoice& choice, ThreadId thread) {
    sched_param parameters{};
    int current = sched_getscheduler(thread);
    if (current < 0) return -1;
    // The reset-on-fork flag can come back ORed into the policy; without clearing it, the
    // comparisons with SCHED_OTHER and SCHED_IDLE below would fail.
    current &= ~SCHED_RESET_ON_FORK;
    switch (choice.policy) {
        case SCHED_RR:
            parameters.sched_priority = choice.value;
            return sched_setscheduler(thread, SCHED_RR, &parameters) == 0 ? 0 : -1;
        case SCHED_OTHER:
            // The policy is switched only when it differs, with the zeroed priority that
            // non-real-time policies need; the nice value is set after that.
            if (current != SCHED_OTHER && sched_setscheduler(thread, SCHED_OTHER, &parameters) != 0)
                return -1;
            return setpriority(PRIO_PROCESS, thread, choice.value) == 0 ? 0 : -1;
        case SCHED_IDLE:
            // Raised to nice 19 first: that is the value it must be allowed to leave with.
            if (setpriority(PRIO_PROCESS, thread, choice.value) != 0) return -1;
            if (current != SCHED_IDLE && sched_setscheduler(thread, SCHED_IDLE, &parameters) != 0)
                return -1;
            return 0;
    }
    // Policy -1, from an invalid class or delta, ends here.
    return -1;
}

}  // namespace

ThreadId current_thread_id() { return static_cast<ThreadId>(gettid()); }

SchedulingLimits scheduling_limits() {
    // Measured on the first call and then kept, so rlimit changes made later are not seen.
    static const SchedulingLimits limits = measureLimits();
    return limits;
}

SchedulingChoice scheduling_for(int32_t priorityClass, int32_t delta,
                                const SchedulingLimits& limits) {
    // Negative deltas all become level 0. With homeNice 0 and delta 31, the level is 31 and 31/8
    // is 3. That gives Regular nice -3, foreground server nice -11 and time critical SCHED_RR
    // priority 4. Delta -31 gives nice 0, nice -8 and priority 1.
    if (delta < -maxPriorityDelta || delta > maxPriorityDelta) return {-1, 0};
    int32_t level = std::max(delta, 0);
    auto nice = [&](int32_t below) {
        return std::clamp(limits.homeNice - below, lowestNiceValue, highestNiceValue);
    };
    switch (priorityClass) {
        case PriorityIdleTime: return {SCHED_IDLE, highestNiceValue};
        case PriorityRegular: return {SCHED_OTHER, nice(level / 8)};
        case PriorityForegroundServer: return {SCHED_OTHER, nice(8 + level / 8)};
        case PriorityTimeCritical: return {SCHED_RR, 1 + level / 8};
    }
    return {-1, 0};
}

bool scheduling_allowed(const SchedulingChoice& choice, const SchedulingLimits& limits) {
    // Threads can always be brought back to their starting nice value only if that value is
    // within reach; otherwise the only safe nice value is the one they already have.
    bool homeReachable = limits.homeNice >= limits.lowestNice;
    switch (choice.policy) {
        // A highestRealtime of 0 rejects every SCHED_RR choice.
        case SCHED_RR: return choice.value >= 1 && choice.value <= limits.highestRealtime;
        case SCHED_OTHER:
            // With lowestNice 20 and homeNice 0, only nice 0 passes, so Regular at delta 31 (nice
            // -3) is refused.
            return choice.value == limits.homeNice ||
                   (homeReachable && choice.value >= limits.lowestNice);
        case SCHED_IDLE: return homeReachable && choice.value >= limits.lowestNice;
    }
    return false;
}

std::vector<const char*> unreachable_classes(const SchedulingLimits& limits) {
    std::vector<const char*> names;
    for (int32_t priorityClass : {PriorityIdleTime, PriorityRegular, PriorityForegroundServer,
                                  PriorityTimeCritical}) {
        // A class is listed when its lowest or its highest level is refused, in the order idle,
        // regular, foreground server, time critical.
        if (!scheduling_allowed(scheduling_for(priorityClass, -maxPriorityDelta, limits), limits) ||
            !scheduling_allowed(scheduling_for(priorityClass, maxPriorityDelta, limits), limits))
            names.push_back(className(priorityClass));
    }
    return names;
}

std::vector<const char*> unreachable_classes_to_report() {
    static std::atomic<bool> asked{false};
    // exchange lets exactly one caller, even among concurrent ones, receive the list; every later
    // caller gets an empty vector.
    if (asked.exchange(true)) return {};
    return unreachable_classes(scheduling_limits());
}

int32_t set_thread_priority(int32_t priorityClass, int32_t delta, ThreadId thread) {
    // Loaded once, so a concurrent reset to null cannot turn the call into a null call.
    if (ThreadPriorityHook hook = installedHook.load()) return hook(priorityClass, delta, thread);
    SchedulingLimits limits = scheduling_limits();
    SchedulingChoice choice = scheduling_for(priorityClass, delta, limits);
    // A refused setting returns -1 before the thread is touched.
    if (!scheduling_allowed(choice, limits)) return -1;
    return applyScheduling(choice, thread);
}

void set_thread_priority_hook(ThreadPriorityHook hook) { installedHook.store(hook); }
