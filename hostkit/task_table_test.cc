/*
 * Tests the task table from both the script's side and the worker's side: slots filling and
 * freeing in order, range checks on task numbers, a result passing from worker to fetch, a
 * released slot, and stale tickets whose writes must be dropped. The last test runs four script
 * threads and three worker threads against one table to show that no fetch ever returns another
 * task's result.
 */
#include "hostkit/task_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostkit {
namespace {

TEST(TaskTable, ThirtyUnfetchedTasksFillTheTableAndOneFetchFreesASlot) {
    TaskTable table;
    for (int i = 0; i < TaskTable::kSlots; ++i) {
        auto ticket = table.Take("-1");
        ASSERT_TRUE(ticket);
        EXPECT_EQ(ticket->slot, i);
        // Finish clears active but leaves the slot in use, so thirty finished, unfetched tasks
        // still fill the table.
        table.Finish(*ticket);
    }
    EXPECT_FALSE(table.Take("-1"));
    // Only slot 17 is freed, and Take scans from slot 0, so the next task must land on 17.
    EXPECT_EQ(table.Fetch(17), "-1");
    auto again = table.Take("0");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->slot, 17);
}

TEST(TaskTable, NumbersOutsideTheTableAreInactiveAndHaveNoResult) {
    TaskTable table;
    auto ticket = table.Take("x");
    ASSERT_TRUE(ticket);
    // Both negative numbers and numbers from 30 up fail the range check before any slot is read.
    for (int task : {-1, -32768, 30, 32767}) {
        EXPECT_EQ(table.IsActive(task), 0) << task;
        EXPECT_FALSE(table.Fetch(task)) << task;
    }
    EXPECT_EQ(table.IsActive(ticket->slot), 1);
}

TEST(TaskTable, AWorkerWritesItsResultAndEndsThenTheFetchFreesTheSlot) {
    TaskTable table;
    auto ticket = table.Take("-1");
    ASSERT_TRUE(ticket);
    // SetResult changes the result but leaves the task active; only Finish or FinishWith ends it.
    table.SetResult(*ticket, "-2");
    EXPECT_EQ(table.IsActive(ticket->slot), 1);
    table.FinishWith(*ticket, "1");
    EXPECT_EQ(table.IsActive(ticket->slot), 0);
    EXPECT_EQ(table.Fetch(ticket->slot), "1");
    // Free again: the next task takes the same slot.
    EXPECT_EQ(table.Take("")->slot, ticket->slot);
}

TEST(TaskTable, AnOldWorkerNeverWritesIntoTheTaskThatReusedItsSlot) {
    TaskTable table;
    auto old = table.Take("-1");
    ASSERT_TRUE(old);
    EXPECT_EQ(table.Fetch(old->slot), "-1");  // fetched while the worker still runs
    auto reused = table.Take("0");
    ASSERT_TRUE(reused);
    ASSERT_EQ(reused->slot, old->slot);

    // All four calls carry the old generation, so Current rejects them and the reused task keeps
    // its own flags and result.
    table.SetResult(*old, "stale");
    table.FinishWith(*old, "stale");
    table.Finish(*old);
    table.Release(*old);
    EXPECT_EQ(table.IsActive(reused->slot), 1);
    table.FinishWith(*reused, "7");
    EXPECT_EQ(table.Fetch(reused->slot), "7");
}

TEST(TaskTable, AWorkerThatDidNotStartLeavesItsSlotFree) {
    TaskTable table;
    auto ticket = table.Take("-1");
    // Release clears both flags, so the slot counts as free at once.
    table.Release(*ticket);
    EXPECT_EQ(table.IsActive(ticket->slot), 0);
    EXPECT_EQ(table.Take("")->slot, ticket->slot);
}

// Scripts on several threads start tasks and fetch them at any moment, some before their
// worker ends; workers on other threads finish late. Every fetched result must be the
// fetching task's own (its initial value or its worker's), never another task's.
TEST(TaskTable, UnderRacesEveryFetchedResultBelongsToItsOwnTask) {
    TaskTable table;
    struct Job {
        TaskTable::Ticket ticket;
        int id;
    };
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Job> jobs;  // guarded by lock
    bool done = false;     // guarded by lock
    // wrong counts results that belong to another task; fetched shows that enough rounds got a
    // slot and reached a fetch.
    std::atomic<int> nextId{0}, wrong{0}, fetched{0};

    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            for (;;) {
                std::unique_lock<std::mutex> guard(lock);
                ready.wait(guard, [&] { return done || !jobs.empty(); });
                // A worker leaves only when done is set and the queue is empty, so every queued
                // job is still run.
                if (jobs.empty()) return;
                Job job = jobs.front();
                jobs.pop_front();
                guard.unlock();
                table.SetResult(job.ticket, "w" + std::to_string(job.id));
                table.FinishWith(job.ticket, "r" + std::to_string(job.id));
            }
        });
    }
    std::vector<std::thread> scripts;
    for (int s = 0; s < 4; ++s) {
        scripts.emplace_back([&, s] {
            for (int i = 0; i < 3000; ++i) {
                int id = nextId++;
                auto ticket = table.Take("i" + std::to_string(id));
                // With no free slot the round is skipped and counts neither as wrong nor as
                // fetched.
                if (!ticket) continue;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    jobs.push_back({*ticket, id});
                }
                ready.notify_one();
                // Two rounds in three wait for the worker; in the third (for s = 1, i = 2, since 3
                // % 3 == 0) the script fetches at once, often before the worker has written, so
                // the slot may be reused while the old worker still holds its ticket.
                if ((i + s) % 3 != 0) {
                    while (table.IsActive(ticket->slot) != 0) std::this_thread::yield();
                }
                std::string result = table.Fetch(ticket->slot).value_or("?");
                std::string own = std::to_string(id);
                // Only this task's own values pass: for id 42 that is "i42", "w42" or "r42"; a
                // "r41" written by an old worker into a reused slot counts as wrong.
                if (result != "i" + own && result != "w" + own && result != "r" + own) ++wrong;
                ++fetched;
            }
        });
    }
    // All scripts finish pushing before done is set, and notify_all then wakes every idle worker
    // to see it.
    for (auto& t : scripts) t.join();
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ready.notify_all();
    for (auto& t : workers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Of the 12000 rounds, more than 1000 must have reached a fetch.
    EXPECT_GT(fetched.load(), 1000);
}

}  // namespace
}  // namespace hostkit
