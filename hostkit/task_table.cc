/*
 * Implements the slot table: every public call except Current locks the one mutex, and each
 * worker-side write first asks Current whether the ticket's generation still matches and the slot
 * is still in use, so a ticket whose slot was fetched or reused changes nothing. Take hands out
 * the lowest free slot; Fetch and Release free it; Finish and FinishWith only clear active.
 */
#include "hostkit/task_table.h"

namespace hostkit {

namespace {
// Task numbers come from scripts unchecked, so IsActive and Fetch screen them here before indexing
// slots_.
bool InRange(int task) { return task >= 0 && task < TaskTable::kSlots; }
}  // namespace

std::optional<TaskTable::Ticket> TaskTable::Take(std::string_view initial) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots_[i];
        // A finished but unfetched slot keeps inUse, so it stays taken until the script fetches
        // it.
        if (slot.active || slot.inUse) continue;
        slot.active = slot.inUse = true;
        slot.result.assign(initial);
        // Every earlier ticket for this slot now fails Current: a ticket {3, 5} no longer matches
        // once slot 3 is at generation 6.
        ++slot.generation;
        return Ticket{i, slot.generation};
    }
    return std::nullopt;
}

bool TaskTable::Current(const Ticket& ticket) const {
    return InRange(ticket.slot) && slots_[ticket.slot].generation == ticket.generation &&
           slots_[ticket.slot].inUse;
}

void TaskTable::Release(const Ticket& ticket) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!Current(ticket)) return;
    Slot& slot = slots_[ticket.slot];
    slot.active = slot.inUse = false;
}

void TaskTable::SetResult(const Ticket& ticket, std::string_view result) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (Current(ticket)) slots_[ticket.slot].result.assign(result);
}

void TaskTable::Finish(const Ticket& ticket) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (Current(ticket)) slots_[ticket.slot].active = false;
}

void TaskTable::FinishWith(const Ticket& ticket, std::string_view result) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!Current(ticket)) return;
    slots_[ticket.slot].result.assign(result);
    slots_[ticket.slot].active = false;
}

int TaskTable::IsActive(int task) const {
    if (!InRange(task)) return 0;
    std::lock_guard<std::mutex> guard(mutex_);
    return slots_[task].active ? 1 : 0;
}

std::optional<std::string> TaskTable::Fetch(int task) {
    if (!InRange(task)) return std::nullopt;
    std::lock_guard<std::mutex> guard(mutex_);
    Slot& slot = slots_[task];
    // Frees the slot whatever its worker is doing; the worker's later writes fail Current because
    // inUse is false.
    slot.active = slot.inUse = false;
    return slot.result;
}

}  // namespace hostkit
