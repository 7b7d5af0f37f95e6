/*
 * Checks how a priority class and a delta from −31 to 31 map to a Linux scheduling policy and a
 * nice or realtime value under given limits, whether a choice may be taken without leaving a level
 * the thread cannot return to, and the hook that replaces the real scheduler call. scheduling_for
 * is a pure mapping tested against fixed limits, and scheduling_allowed judges its result against
 * the same limits. set_thread_priority applies a class to a thread id, and the last test reads the
 * kernel's policy, nice value and realtime priority back from a live thread.
 */
#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The first field is the lowest nice value the process may set and the last is its home nice
// value; these limits reach nice −20 and realtime priority 99.
const SchedulingLimits privileged{-20, 99, 0};
// RLIMIT_NICE r allows nice values down to 20 − r, so 0 gives 20 here and 20 gives 0 in niceToZero
// below.
const SchedulingLimits ordinaryUser{20, 0, 0};  // RLIMIT_NICE 0, RLIMIT_RTPRIO 0

TEST(ThreadPriorityTest, ClassesAndDeltasMapToPoliciesAndNiceValues) {
    struct Case {
        int32_t priorityClass, delta;
        int32_t homeNice;
        SchedulingChoice expected;
    };
    // As the delta goes from −31 to 31, Regular goes from nice 0 to −3, Foreground Server from −8
    // to −11, and Time Critical from SCHED_RR priority 1 to 4, while Idle Time uses SCHED_IDLE.
    // Nice values are offset from homeNice: Regular 31 at home 5 gives 5 − 3 = 2, and Foreground
    // Server 31 at home −15 gives −26, clamped to −20. A delta beyond 31 or an unknown class gives
    // policy −1.
    const Case cases[] = {
        {PriorityIdleTime, 31, 0, {SCHED_IDLE, 19}},
        {PriorityRegular, -31, 0, {SCHED_OTHER, 0}},
        {PriorityRegular, 0, 0, {SCHED_OTHER, 0}},
        {PriorityRegular, 31, 0, {SCHED_OTHER, -3}},
        {PriorityRegular, 31, 5, {SCHED_OTHER, 2}},  // relative to the process's nice value
        {PriorityForegroundServer, -31, 0, {SCHED_OTHER, -8}},
        {PriorityForegroundServer, 31, 0, {SCHED_OTHER, -11}},
        {PriorityForegroundServer, 31, -15, {SCHED_OTHER, -20}},  // clamped
        {PriorityTimeCritical, -31, 0, {SCHED_RR, 1}},
        {PriorityTimeCritical, 31, 0, {SCHED_RR, 4}},
        {PriorityRegular, 32, 0, {-1, 0}},
        {0, 0, 0, {-1, 0}},
        {5, 0, 0, {-1, 0}},
    };
    for (const Case& c : cases) {
        SchedulingLimits limits = privileged;
        limits.homeNice = c.homeNice;
        SchedulingChoice choice = scheduling_for(c.priorityClass, c.delta, limits);
        EXPECT_EQ(choice.policy, c.expected.policy) << c.priorityClass << " " << c.delta;
        EXPECT_EQ(choice.value, c.expected.value) << c.priorityClass << " " << c.delta;
    }
}

TEST(ThreadPriorityTest, NeverTakesASettingItCouldNotComeBackFrom) {
    struct Case {
        SchedulingLimits limits;
        int32_t priorityClass, delta;
        bool allowed;
    };
    const SchedulingLimits niceToZero{0, 0, 0};      // RLIMIT_NICE 20
    const SchedulingLimits realtimeToTwo{20, 2, 0};  // RLIMIT_RTPRIO 2
    const SchedulingLimits startedBelowLimit{0, 0, -5};
    // Traced through the mapping above: with realtimeToTwo, Time Critical −31 asks for priority 1
    // ≤ 2 and passes, while 31 asks for 4 and fails; with niceToZero, Regular 31 asks for nice −3,
    // below the reachable 0. In startedBelowLimit, Regular −31 maps to the home value −5 and
    // passes although the lowest reachable nice is 0.
    const Case cases[] = {
        {privileged, PriorityIdleTime, 31, true},
        {privileged, PriorityForegroundServer, 31, true},
        {privileged, PriorityTimeCritical, 31, true},
        // An ordinary user may lower a thread but never raise it again: only the thread's own
        // starting level is safe.
        {ordinaryUser, PriorityRegular, -31, true},
        {ordinaryUser, PriorityRegular, 31, false},
        {ordinaryUser, PriorityIdleTime, 31, false},
        {ordinaryUser, PriorityForegroundServer, -31, false},
        {ordinaryUser, PriorityTimeCritical, -31, false},
        {niceToZero, PriorityIdleTime, 31, true},
        {niceToZero, PriorityRegular, 31, false},
        {realtimeToTwo, PriorityTimeCritical, -31, true},
        {realtimeToTwo, PriorityTimeCritical, 31, false},
        {startedBelowLimit, PriorityRegular, -31, true},
        {startedBelowLimit, PriorityIdleTime, 31, false},
        {startedBelowLimit, PriorityRegular, 31, false},
    };
    for (const Case& c : cases) {
        SchedulingChoice choice = scheduling_for(c.priorityClass, c.delta, c.limits);
        EXPECT_EQ(scheduling_allowed(choice, c.limits), c.allowed)
            << "class " << c.priorityClass << " delta " << c.delta << " lowest nice "
            << c.limits.lowestNice << " home " << c.limits.homeNice;
    }
}

// Names come back in class order; with ordinaryUser all four are listed, Regular included.
TEST(ThreadPriorityTest, NamesTheClassesOutOfReach) {
    EXPECT_TRUE(unreachable_classes(privileged).empty());
    std::vector<std::string> names;
    for (const char* name : unreachable_classes(ordinaryUser)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Idle Time", "Regular", "Foreground Server",
                                               "Time Critical"}));
}

// Each hooked call is recorded as {class, delta, thread}, with the thread id stored as int32_t.
std::vector<std::vector<int32_t>> hookCalls;
int32_t recordCall(int32_t priorityClass, int32_t delta, ThreadId thread) {
    hookCalls.push_back({priorityClass, delta, thread});
    return 0;
}

TEST(ThreadPriorityTest, HookReplacesTheScheduler) {
    // While a hook is set, set_thread_priority hands it the arguments and returns its result; this
    // thread's policy stays SCHED_OTHER, so the kernel was not asked.
    set_thread_priority_hook(recordCall);
    EXPECT_EQ(set_thread_priority(PriorityIdleTime, 31, current_thread_id()), 0);
    set_thread_priority_hook(nullptr);
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0], (std::vector<int32_t>{PriorityIdleTime, 31, current_thread_id()}));
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

// Moves another thread through the classes and reads back what the kernel holds.
TEST(ThreadPriorityTest, AppliesClassesToAnotherThreadByItsId) {
    // Uses this process's real limits and skips unless each class at delta 31 could be taken,
    // since the test later moves the thread back down.
    SchedulingLimits limits = scheduling_limits();
    for (int32_t priorityClass : {PriorityIdleTime, PriorityForegroundServer, PriorityTimeCritical}) {
        if (!scheduling_allowed(scheduling_for(priorityClass, 31, limits), limits))
            GTEST_SKIP() << "this process may not change thread priorities both ways";
    }
    std::atomic<ThreadId> id{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        id = current_thread_id();
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (id == 0) std::this_thread::yield();
    ThreadId thread = id;
    EXPECT_NE(thread, current_thread_id());

    // SCHED_RESET_ON_FORK is masked out so a policy set with that flag still compares equal.
    auto policy = [&] { return sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK; };
    // Nice is taken relative to the home value, to match the relative values of the mapping table.
    auto nice = [&] { return getpriority(PRIO_PROCESS, thread) - limits.homeNice; };

    EXPECT_EQ(set_thread_priority(PriorityIdleTime, 31, thread), 0);
    EXPECT_EQ(policy(), SCHED_IDLE);
    EXPECT_EQ(set_thread_priority(PriorityRegular, 31, thread), 0);
    EXPECT_EQ(policy(), SCHED_OTHER);
    EXPECT_EQ(nice(), -3);
    EXPECT_EQ(set_thread_priority(PriorityTimeCritical, 31, thread), 0);
    EXPECT_EQ(policy(), SCHED_RR);
    sched_param parameters{};
    sched_getparam(thread, &parameters);
    // Time Critical at 31 maps to SCHED_RR priority 4, as in the first table.
    EXPECT_EQ(parameters.sched_priority, 4);
    EXPECT_EQ(set_thread_priority(PriorityForegroundServer, -31, thread), 0);
    EXPECT_EQ(policy(), SCHED_OTHER);
    EXPECT_EQ(nice(), -8);
    EXPECT_EQ(set_thread_priority(PriorityRegular, -31, thread), 0);
    EXPECT_EQ(nice(), 0);
    // Class 7 is unknown: the call returns −1 and the thread keeps its policy.
    EXPECT_EQ(set_thread_priority(7, 0, thread), -1);
    EXPECT_EQ(policy(), SCHED_OTHER);

    done = true;
    worker.join();
}

}  // namespace
