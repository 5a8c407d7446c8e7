#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::thread {

// Both are hints: where the system refuses them, the thread runs on as it was.

void LowerPriority() {
    // On Linux a priority set for a thread id applies to that thread alone; the process id
    // would name the main thread only.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

void RunAsBatch() {
#ifdef SCHED_BATCH
    sched_param param{};
    param.sched_priority = 0;
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &param);
#endif
}

}  // namespace platform::thread
