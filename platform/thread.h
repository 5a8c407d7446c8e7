// Scheduling of the calling thread.
#pragma once

namespace platform::thread {

// Lets the calling thread give way to the process's other threads whenever they want the
// processor (on Linux: nice 10 for this thread alone). For background work, such as
// writing gigabytes of records, that must not slow down the work that cannot wait.
void LowerPriority();

// The calling thread's nice value (0 unless lowered).
int NiceValue();

}  // namespace platform::thread
