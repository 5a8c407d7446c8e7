#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform::thread {

namespace {

// On Linux a priority set for a thread id applies to that thread alone; the process id
// would name the main thread only.
id_t ThisThread() { return static_cast<id_t>(::syscall(SYS_gettid)); }

}  // namespace

void LowerPriority() {
    // A failure (a system without per-thread nice values) leaves the thread as it was.
    ::setpriority(PRIO_PROCESS, ThisThread(), 10);
}

int NiceValue() {
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, ThisThread());
    return errno == 0 ? nice : 0;
}

}  // namespace platform::thread
