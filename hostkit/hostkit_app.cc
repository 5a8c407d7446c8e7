#include "hostkit/hostkit_app.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "hostkit/answer.h"
#include "hostkit/edit_box.h"
#include "hostkit/gui_host.h"
#include "hostkit/ping.h"
#include "hostkit/popup_menu.h"
#include "hostkit/qt_text.h"
#include "hostkit/version_note.h"

namespace hostkit {

namespace {

constexpr size_t kEditTextLength = 255;

// Where a message box would say that a window could not be opened: without a display
// (the usual reason) standard error is all there is.
void ReportNoWindow(const char* message) { std::fprintf(stderr, "%s\n", message); }

}  // namespace

HostkitApp& HostkitApp::Instance() {
    static HostkitApp* app = new HostkitApp();
    return *app;
}

int HostkitApp::DspEdit(const char* text, int x, int y, int width, int height) {
    std::string initial = text != nullptr ? text : "";
    std::optional<TaskTable::Ticket> ticket = tasks_.Take(initial);
    if (!ticket) return -1;
    initial.resize(std::min(initial.size(), kEditTextLength));
    bool posted = gui::Post([this, ticket = *ticket, initial, x, y, width, height] {
        EditBox::Open(tasks_, ticket, initial, x, y, width, height);
    });
    if (!posted) {
        // A task that never runs must not look like one: -1, and the slot stays free.
        tasks_.Release(*ticket);
        ReportNoWindow("Unable to Create DSPEDIT Thread");
        return -1;
    }
    return ticket->slot;
}

int HostkitApp::DspPopupMenu(int index, char* text, int x, int y, const char* folder) {
    std::string value = text != nullptr ? text : "";
    // A show call empties the caller's buffer; an empty one is left alone, as it may be a
    // constant the host cannot write to.
    if (index == -1 && text != nullptr && text[0] != '\0') text[0] = '\0';
    MenuCall call = menus_.Apply(index, value, folder != nullptr ? folder : "");
    switch (call.kind) {
    case MenuCall::Kind::Answer:
        return call.answer;
    case MenuCall::Kind::Close: {
        std::optional<TaskTable::Ticket> open;
        {
            std::lock_guard<std::mutex> guard(lock_);
            open = std::exchange(openMenu_, std::nullopt);
        }
        // By its ticket, not by a pointer: the menu may have ended long ago.
        if (open) gui::Post([ticket = *open] { PopupMenu::Close(ticket); });
        return call.answer;
    }
    case MenuCall::Kind::Show:
        break;
    }
    std::optional<TaskTable::Ticket> ticket = tasks_.Take("0");
    if (!ticket) return -1;
    MenuEntries entries;
    std::string bitmaps;
    menus_.HandOver(entries, bitmaps);
    auto tree = std::make_shared<const MenuTree>(BuildMenuTree(entries));
    bool posted = gui::Post([this, ticket = *ticket, tree, bitmaps, x, y, alignment = call.alignment] {
        PopupMenu::Show(tasks_, ticket, *tree, bitmaps, x, y, alignment);
    });
    if (!posted) {
        tasks_.Release(*ticket);
        ReportNoWindow("Unable to Create DSPMENU Thread");
        return -1;
    }
    std::lock_guard<std::mutex> guard(lock_);
    openMenu_ = *ticket;
    return ticket->slot;
}

int HostkitApp::Ping(const char* host, int timeoutSeconds) {
    return StartPing(tasks_, host != nullptr ? host : "", timeoutSeconds);
}

int HostkitApp::IsActive(int task) const {
    if (tasks_.IsActive(task) == 0) return 0;
    // A script polling on its host's GUI thread: the windows only get on while it asks.
    gui::ServeCallerThread();
    return tasks_.IsActive(task);
}

const char* HostkitApp::GetData(int task) { return Answer(tasks_.Fetch(task).value_or("")); }

const char* HostkitApp::GetVersion(const char* path) const {
    if (path == nullptr || *path == '\0') return Answer("");
    return Answer(ReadVersionNote(PathFromScript(path).toStdString()));
}

}  // namespace hostkit
