#include "platform/thread.h"

#include <gtest/gtest.h>

#include <thread>

// Only the calling thread gives way: a process-wide change would slow down the very
// threads the background work must not hold up.
TEST(Thread, LowerPriorityLowersOnlyTheCallingThread) {
    int before = platform::thread::NiceValue();
    int inThread = 0, afterThread = 0;
    std::thread background([&] {
        platform::thread::LowerPriority();
        inThread = platform::thread::NiceValue();
    });
    background.join();
    std::thread other([&] { afterThread = platform::thread::NiceValue(); });
    other.join();
    EXPECT_GT(inThread, before);
    EXPECT_EQ(platform::thread::NiceValue(), before);
    EXPECT_EQ(afterThread, before) << "a new thread starts at the process's value";
}
