// Thread priorities in four classes with a level inside each class, applied to a thread by
// its id. On Linux the classes become scheduling policies and nice values, best effort: a
// setting the process could not undo is never made (see scheduling_allowed), and such a
// setting leaves the thread as it is.
#pragma once

#include <cstdint>
#include <vector>

// Priority classes, lowest to highest: idle, regular, foreground server, time critical.
enum PriorityClass : int32_t {
    PriorityIdleTime = 1,
    PriorityRegular = 2,
    PriorityTimeCritical = 3,
    PriorityForegroundServer = 4,
};

// Delta range: -31..+31. The level inside a class is the delta clamped to 0..31, so -31 (and
// 0) give the class's lowest level and +31 its highest.
constexpr int32_t maxPriorityDelta = 31;

// Kernel id of a thread (what gettid() returns).
using ThreadId = int32_t;

// Id of the calling thread.
ThreadId current_thread_id();

// Moves `thread` to `priorityClass` at the level given by `delta`. Returns 0 when the setting
// was applied; -1 when the class or delta is invalid, the process may not take (and leave
// again) that setting, or the system refused it. Never reports anything itself.
int32_t set_thread_priority(int32_t priorityClass, int32_t delta, ThreadId thread);

// Replaces what set_thread_priority does (for tests: record instead of scheduling); null
// restores the real scheduler.
using ThreadPriorityHook = int32_t (*)(int32_t priorityClass, int32_t delta, ThreadId thread);
void set_thread_priority_hook(ThreadPriorityHook hook);

// The names of the classes ("Time Critical", ...) this process cannot fully use, the first
// time it is asked; nothing afterwards, so that they are reported once per process.
std::vector<const char*> unreachable_classes_to_report();

// What the process may do with its threads' scheduling.
struct SchedulingLimits {
    int32_t lowestNice;       // lowest nice value a thread may (re)take: -20 when privileged
    int32_t highestRealtime;  // highest real-time priority allowed; 0 = none
    int32_t homeNice;         // nice value of the process's threads when it started
};

// One Linux setting: a policy (SCHED_OTHER, SCHED_IDLE, SCHED_RR) with a nice value (other,
// idle) or a real-time priority (RR). Policy -1 marks an invalid class or delta.
struct SchedulingChoice {
    int32_t policy;
    int32_t value;
};

// The limits of this process, found on first use.
SchedulingLimits scheduling_limits();

// The Linux setting for a class and delta: idle time -> SCHED_IDLE (entered with nice 19);
// regular -> nice home - level/8; foreground server -> nice home - 8 - level/8; time critical
// -> SCHED_RR at priority 1 + level/8. Nice values are kept within -20..19.
SchedulingChoice scheduling_for(int32_t priorityClass, int32_t delta, const SchedulingLimits& limits);

// True when the process may take `choice` and come back from it to every other allowed
// setting. An unprivileged thread can raise its nice value but lower it again only down to
// `lowestNice`, and leaves SCHED_IDLE only when its nice value is within that range too.
bool scheduling_allowed(const SchedulingChoice& choice, const SchedulingLimits& limits);

// The names of the classes whose lowest or highest level is not allowed under `limits`.
std::vector<const char*> unreachable_classes(const SchedulingLimits& limits);
