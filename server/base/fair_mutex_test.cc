#include "server/base/fair_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/support/eventually.h"

namespace {

using heraldon::FairRecursiveMutex;

TEST(FairRecursiveMutex, AWaitingThreadGoesBeforeTheOneThatLetGo) {
    FairRecursiveMutex lock;
    std::atomic<int> order{0};
    int waiterTurn = 0;
    lock.lock();
    lock.lock();  // recursive: one unlock below still holds it
    std::thread waiter([&] {
        std::lock_guard<FairRecursiveMutex> guard(lock);
        waiterTurn = ++order;
    });
    EXPECT_TRUE(testing_support::Eventually([&] { return lock.Waiting() == 1; }, 10000)) << "the waiter never queued";
    lock.unlock();
    EXPECT_EQ(order.load(), 0) << "still held once";
    // A flooding thread lets go and asks again at once; the waiter must come first.
    lock.unlock();
    lock.lock();
    int mine = ++order;
    lock.unlock();
    waiter.join();
    EXPECT_EQ(waiterTurn, 1);
    EXPECT_EQ(mine, 2);
}

TEST(FairRecursiveMutexDeathTest, AssertHeldStopsAThreadThatDoesNotHoldTheLock) {
    FairRecursiveMutex lock;
    {
        std::lock_guard<FairRecursiveMutex> guard(lock);
        lock.AssertHeld();  // held: nothing happens
    }
    EXPECT_DEATH(lock.AssertHeld(), "does not hold the lock");
}

}  // namespace
