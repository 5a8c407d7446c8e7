#include "hostkit/gui_host.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace hostkit::gui {

namespace {

std::string Env(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr ? value : "";
}

// Asks the X server named by $DISPLAY the way Qt's xcb platform will, through libxcb,
// so that a display that is set but gone (or refuses us) is found out here.
bool XServerAnswers() {
    if (Env("DISPLAY").empty()) return false;
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool answers = false;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        void* connection = connect(nullptr, nullptr);
        answers = connection != nullptr && hasError(connection) == 0;
        if (connection != nullptr) disconnect(connection);
    }
    ::dlclose(xcb);
    return answers;
}

bool WaylandAnswers() {
    std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    std::string path = name[0] == '/' ? name : Env("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// Whether a platform plugin of that name is installed where Qt looks for it.
bool PluginInstalled(const std::string& platform) {
    QStringList folders;
    if (!Env("QT_QPA_PLATFORM_PLUGIN_PATH").empty()) folders << QString::fromStdString(Env("QT_QPA_PLATFORM_PLUGIN_PATH"));
    for (const QString& path : QString::fromStdString(Env("QT_PLUGIN_PATH")).split(':', Qt::SkipEmptyParts)) {
        folders << path + "/platforms";
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    QString pattern = "libq" + QString::fromStdString(platform) + "*.so";
    for (const QString& folder : folders) {
        if (!QDir(folder).entryList({pattern}, QDir::Files).isEmpty()) return true;
    }
    return false;
}

bool PlatformAnswers(const std::string& platform) {
    if (!PluginInstalled(platform)) return false;
    if (platform == "xcb") return XServerAnswers();
    if (platform.rfind("wayland", 0) == 0) return WaylandAnswers();
    return true;  // offscreen, minimal, vnc, ...: nothing to connect to beforehand
}

// Hostkit's own QApplication on a thread of its own, for hosts without one. Started once
// and never ended: the library is never unloaded (-z nodelete), and at the process's exit
// the thread is parked between two events rather than quit.
//
// The exit destroys Qt's global objects on the exiting thread, the ones made last first.
// Many are made on this thread as windows come and go (the pixmap cache, accessibility),
// and this thread must not run on after they are gone: so the park is registered as an
// exit handler again after windows are opened (the 1st, 2nd, 4th, 8th, ...), which puts
// it before every global object made until then, at a cost that grows only with the
// logarithm of the windows shown. A task ends only once its windows are destroyed, so a
// host that waits for its tasks and then exits leaves this thread idle.
class PrivateGuiThread {
public:
    // The application, once it runs; nullptr when it could not be started.
    QApplication* Start(const std::string& platform) {
        arguments_ = {"hostkit", "-platform", platform};
        for (std::string& argument : arguments_) argv_.push_back(argument.data());
        argv_.push_back(nullptr);
        try {
            std::thread([this] { Run(); }).detach();
        } catch (const std::system_error&) {
            return nullptr;
        }
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return app_ != nullptr; });
        std::atexit(ParkAtExit);
        return app_;
    }

    // On this thread, after a window was opened or destroyed.
    void WindowWorkDone() {
        ++tasks_;
        if ((tasks_ & (tasks_ - 1)) == 0) std::atexit(ParkAtExit);
    }

    static PrivateGuiThread& Instance() {
        static PrivateGuiThread* thread = new PrivateGuiThread();
        return *thread;
    }

private:
    void Run() {
        // Never destroyed, see above.
        auto* app = new QApplication(argc_, argv_.data());
        QApplication::setQuitOnLastWindowClosed(false);
        // Made now, before the exit handler is registered, so that it is destroyed after
        // the park: its flush timer belongs to this thread.
        QPixmap unused;
        QPixmapCache::find(QStringLiteral("hostkit"), &unused);
        {
            std::lock_guard<std::mutex> guard(lock_);
            app_ = app;
        }
        changed_.notify_all();
        QApplication::exec();
    }

    static void ParkAtExit() { Instance().Park(); }

    // Stops the GUI thread where it is safe: between two events. Waits a little for it,
    // never for long: the process is ending. Only the first call does anything.
    void Park() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (parking_) return;
            parking_ = true;
        }
        QMetaObject::invokeMethod(app_, [this] {
            QPixmapCache::clear();  // stops its timer, which only this thread may do
            std::unique_lock<std::mutex> guard(lock_);
            parked_ = true;
            changed_.notify_all();
            changed_.wait(guard, [] { return false; });
        }, Qt::QueuedConnection);
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(2), [this] { return parked_; });
    }

    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    int argc_ = 3;
    std::mutex lock_;
    std::condition_variable changed_;
    QApplication* app_ = nullptr;  // guarded by lock_ until it is set
    bool parking_ = false;         // guarded by lock_
    bool parked_ = false;          // guarded by lock_
    uint64_t tasks_ = 0;           // used on the GUI thread only
};

std::mutex g_lock;
bool g_privateStarted = false;      // guarded by g_lock
QApplication* g_privateApp = nullptr;  // guarded by g_lock

}  // namespace

std::string UsablePlatform() {
    std::string requested = Env("QT_QPA_PLATFORM");
    if (!requested.empty()) {
        // "name:options;fallback:options": Qt tries each in turn.
        for (const QString& entry : QString::fromStdString(requested).split(';', Qt::SkipEmptyParts)) {
            std::string name = entry.section(':', 0, 0).toStdString();
            if (PlatformAnswers(name)) return entry.toStdString();
        }
        return {};
    }
    if (PlatformAnswers("xcb")) return "xcb";
    if (PlatformAnswers("wayland")) return "wayland";
    return {};
}

bool Post(std::function<void()> task) {
    QApplication* app = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_privateApp != nullptr) {
            app = g_privateApp;
        } else if (QCoreApplication* host = QCoreApplication::instance(); host != nullptr) {
            // Widgets need a QApplication; a QCoreApplication or QGuiApplication host has none.
            app = qobject_cast<QApplication*>(host);
        } else if (!g_privateStarted) {
            // Asked again at every window until a display is there.
            std::string platform = UsablePlatform();
            if (!platform.empty()) {
                g_privateStarted = true;
                g_privateApp = PrivateGuiThread::Instance().Start(platform);
                app = g_privateApp;
            }
        }
    }
    if (app == nullptr) return false;
    return QMetaObject::invokeMethod(app, [task = std::move(task)] {
        task();
        WindowWorkDone();
    }, Qt::QueuedConnection);
}

QPoint ReferenceOrigin() {
    QWidget* active = QApplication::activeWindow();
    bool hostWindows;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        hostWindows = g_privateApp == nullptr;
    }
    if (!hostWindows || active == nullptr) return {0, 0};
    return active->mapToGlobal(QPoint(0, 0));
}

void DeleteOnQuit(QWidget* window) {
    QPointer<QWidget> watched(window);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [watched] { delete watched.data(); });
}

void ServeCallerThread() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_privateApp != nullptr) return;
    }
    QCoreApplication* host = QCoreApplication::instance();
    if (qobject_cast<QApplication*>(host) == nullptr || QThread::currentThread() != host->thread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WindowWorkDone() {
    bool privateThread;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        privateThread = g_privateApp != nullptr;
    }
    if (privateThread) PrivateGuiThread::Instance().WindowWorkDone();
}

}  // namespace hostkit::gui
