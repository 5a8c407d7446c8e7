// Scheduling of the calling thread. Each call affects that thread alone, never the process.
#pragma once

namespace platform::thread {

// Lets the calling thread give way to the process's other threads whenever they want the
// processor (Linux: nice 10). For background work, such as writing gigabytes of records,
// that must not slow down the work that cannot wait.
void LowerPriority();

// Marks the calling thread as throughput work (Linux: SCHED_BATCH): its share of the
// processor stays the same, but waking up does not let it preempt the thread that is
// running. A writer that wakes every millisecond to send what gathered would otherwise
// interrupt the event path thousands of times a second.
void RunAsBatch();

}  // namespace platform::thread
