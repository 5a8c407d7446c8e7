// The thirty task slots through which a script follows its edit boxes, menus and pings.
//
// A script starts a task and gets the slot number at once; the worker writes the result
// into the slot and clears the active flag when it ends; the script polls IsActive and
// fetches the result once with GetData, which frees the slot.
//
// A script may fetch (and so free) a slot while its worker still runs, and the slot may
// then be taken by a new task. Every take therefore starts a new generation of the slot,
// and a worker writes only through the ticket it was given: once the slot has moved on,
// the old worker's writes are dropped instead of landing in the new task's result.
//
// Thread-safe: one mutex guards every slot.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace hostkit {

class TaskTable {
public:
    static constexpr int kSlots = 30;

    // One task's claim on its slot.
    struct Ticket {
        int slot = -1;
        uint64_t generation = 0;
    };

    // The first free slot, taken (active and in use) with initial as its result; nothing
    // when all thirty are taken.
    std::optional<Ticket> Take(std::string_view initial);

    // The worker could not be started: the slot is free again.
    void Release(const Ticket& ticket);

    // Writes of the worker; ignored once the script has fetched the slot.
    void SetResult(const Ticket& ticket, std::string_view result);
    void Finish(const Ticket& ticket);
    void FinishWith(const Ticket& ticket, std::string_view result);

    // 1 while the task's worker runs; 0 otherwise and for a number outside 0 to 29.
    int IsActive(int task) const;

    // The slot's result, freeing the slot; nothing for a number outside 0 to 29.
    std::optional<std::string> Fetch(int task);

private:
    struct Slot {
        bool active = false;
        bool inUse = false;
        uint64_t generation = 0;
        std::string result;
    };
    bool Current(const Ticket& ticket) const;  // with mutex_ held

    mutable std::mutex mutex_;
    std::array<Slot, kSlots> slots_;  // guarded by mutex_
};

}  // namespace hostkit
