// Where Hostkit's windows live.
//
// Qt keeps every window of a process on the one thread that runs its QApplication. A host
// that runs a QApplication of its own gets the edit boxes and menus on its GUI thread,
// through queued calls; Qt allows no second GUI thread beside it. A script that runs on
// that very thread and polls IsActive without returning to its event loop would then wait
// for ever for a window that never opens: its polls run the thread's waiting events
// instead (ServeCallerThread), as a modal dialog's loop would. A host without one (the usual SCADA runtime) gets a private GUI
// thread with Hostkit's own QApplication, started with the first window, and only when a
// display can really be had: Qt ends the whole process when it cannot open its platform,
// and a library must never do that to its host.
#pragma once

#include <functional>
#include <string>

#include <QPoint>

class QWidget;

namespace hostkit::gui {

// Runs task on the GUI thread, after the calls posted before it. False when no GUI can
// run in this process (no display, or a host application without widgets); the task is
// then dropped.
bool Post(std::function<void()> task);

// The Qt platform a private GUI thread would use ("xcb", "offscreen", ...), or empty when
// none can be opened: from QT_QPA_PLATFORM, else an X display ($DISPLAY) that answers,
// else a Wayland display ($WAYLAND_DISPLAY) that answers. The platform's plugin must be
// installed.
std::string UsablePlatform();

// From any thread: when the caller is the host's GUI thread, runs the events waiting there
// (the windows' posted calls, input, painting, their deletion) and returns; never waits.
// Elsewhere it does nothing: the windows have a thread that runs them.
void ServeCallerThread();

// On the GUI thread: the origin that positions are relative to, the client area of the
// host's active window, or the screen origin when the windows run on the private thread
// or the host has no active window.
QPoint ReferenceOrigin();

// On the GUI thread: the window is deleted when the application quits, should it still be
// open then.
void DeleteOnQuit(QWidget* window);

// On the GUI thread, after a window was opened or destroyed: Qt may have made global
// objects for it, and the private GUI thread must be parked at exit before they go.
void WindowWorkDone();

}  // namespace hostkit::gui
