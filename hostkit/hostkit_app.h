// The library's frame: the task table, the menus being assembled and the menu shown last,
// and what each of the six exports does with them. The exports (exports.cc) only convert
// their arguments and results.
//
// One per process, never destroyed: a ping worker may still write its slot while the
// process exits. Thread-safe: the task table and the pending menus guard themselves, and
// lock_ guards the menu shown last.
#pragma once

#include <mutex>
#include <optional>

#include "hostkit/menu_script.h"
#include "hostkit/task_table.h"

namespace hostkit {

class HostkitApp {
public:
    static HostkitApp& Instance();

    int DspEdit(const char* text, int x, int y, int width, int height);
    int DspPopupMenu(int index, char* text, int x, int y, const char* folder);
    int Ping(const char* host, int timeoutSeconds);
    int IsActive(int task) const;
    const char* GetData(int task);
    const char* GetVersion(const char* path) const;

private:
    HostkitApp() = default;

    TaskTable tasks_;
    PendingMenus menus_;
    std::mutex lock_;
    std::optional<TaskTable::Ticket> openMenu_;  // guarded by lock_
};

}  // namespace hostkit
