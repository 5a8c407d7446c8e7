/*
 * Checks that LowerPriority and RunAsBatch change the nice value and scheduling policy of the
 * calling thread and nothing else. Each change runs on a fresh thread joined before the next case,
 * and the state read before any change is compared with a second new thread and with the main
 * thread afterwards.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

struct Scheduling {
    int nice;
    int policy;
    bool operator==(const Scheduling&) const = default;
};

Scheduling OfThisThread() {
    sched_param param{};
    int policy = 0;
    ::pthread_getschedparam(::pthread_self(), &policy, &param);
    // The nice value is read by kernel thread id, the same way LowerPriority sets it, because that
    // is where a per-thread value shows.
    return {::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), policy};
}

// Only the calling thread changes: a process-wide change would slow down, or stop
// favouring, the very threads the background work must not hold up.
TEST(Thread, SchedulingChangesOnlyTheCallingThread) {
    struct Case {
        const char* what;
        std::function<void()> change;
        Scheduling expected;
    };
    const Case cases[] = {
        {"LowerPriority", platform::thread::LowerPriority, {10, SCHED_OTHER}},
        {"RunAsBatch", platform::thread::RunAsBatch, {0, SCHED_BATCH}},
    };
    Scheduling before = OfThisThread();
    // The expected values are absolute, so the test only runs from nice 0 under SCHED_OTHER.
    if (!(before == Scheduling{0, SCHED_OTHER})) GTEST_SKIP() << "the tests already run with a changed scheduling";
    for (const Case& c : cases) {
        Scheduling changed{}, other{};
        std::thread([&] {
            c.change();
            changed = OfThisThread();
        }).join();
        std::thread([&] { other = OfThisThread(); }).join();
        EXPECT_EQ(changed, c.expected) << c.what;
        // A thread created after the change still starts as the process does, which shows the
        // change did not spread.
        EXPECT_EQ(other, before) << c.what << ": a new thread starts as the process does";
        EXPECT_EQ(OfThisThread(), before) << c.what;
    }
}

}  // namespace
