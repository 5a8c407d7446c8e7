// hostkit-run: loads libhostkit.so with dlopen, as the SCADA runtime does, and runs a
// script of calls from a file or standard input, printing each result. For tests, for
// trying the library by hand and for screenshots.
//
//   hostkit-run [--library PATH] [--qt-host | --qt-gui-thread] [SCRIPT]
//
// One call per line; "#" starts a comment. Texts in double quotes (\" and \\ inside),
// in UTF-8 (or Windows-1252), handed to the library as Windows-1252, answers printed as
// UTF-8; NULL for a null pointer; $ is the task number the last DspEdit, DspPopupMenu or Ping
// returned.
//   DspEdit TEXT X Y WIDTH HEIGHT        DspPopupMenu INDEX TEXT X Y FOLDER
//   Ping HOST TIMEOUT    IsActive TASK    GetData TASK    GetVersion PATH
//   Wait TASK [MS]       polls IsActive every 10 ms until 0 (at most MS, default 10000)
//   Sleep MS
// With windows open (driven on the GUI thread of the library or of --qt-host):
//   Type TEXT            types the text into the pop-up or the focused window
//   Key NAME             Return, Enter, Escape, Up, Down, Left, Right, Tab, Backspace
//   Screenshot FILE [X Y WIDTH HEIGHT]   saves the screen (or that part of it) as PNG
//
// --qt-host runs the script as a host with a QApplication of its own would: the windows
// then live on this program's main thread. --qt-gui-thread runs it on that thread itself,
// inside one event handler that returns to the event loop only at the end, as a host whose
// script polls IsActive on its GUI thread does: the windows open, take Type and Key and
// end only while the script calls IsActive (or Wait), so call IsActive $ before typing. --library names another libhostkit.so than
// the one in ../lib beside this program.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "hostkit/loader.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace {

using Library = hostkit::LoadedHostkit;

// One word of a line: a text (NULL gives none) or a number. The script is a file a
// person wrote: its texts go to the library as Windows-1252 (ansi).
struct Word {
    std::string text;
    std::string ansi;
    bool null = false;
};

bool SplitLine(const std::string& line, std::vector<Word>& words, std::string& error) {
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
            ++at;
            continue;
        }
        if (line[at] == '#') break;
        Word word;
        if (line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                char c = line[at++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && at < line.size()) c = line[at++];
                word.text += c;
            }
            if (!closed) {
                error = "a text without its closing quote";
                return false;
            }
        } else {
            while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') word.text += line[at++];
            word.null = word.text == "NULL";
        }
        word.ansi = platform::text::FileTextToAnsi(word.text);
        words.push_back(std::move(word));
    }
    return true;
}

class Runner {
public:
    explicit Runner(const Library& library) : lib_(library) {}

    // False when the line is wrong (the message went to standard error).
    bool Line(const std::string& line, int number) {
        std::vector<Word> words;
        std::string error;
        if (!SplitLine(line, words, error)) return Fail(number, error);
        if (words.empty()) return true;
        args_ = std::vector<Word>(words.begin() + 1, words.end());
        const std::string& call = words[0].text;
        if (call == "DspEdit" && Count(5)) {
            return Started("DspEdit", lib_.DspEdit(Text(0), Int(1), Int(2), Int(3), Int(4)));
        }
        if (call == "DspPopupMenu" && Count(5)) {
            // The text is in and out, as a script's string variable.
            char buffer[256] = {};
            std::strncpy(buffer, args_[1].ansi.c_str(), sizeof buffer - 1);
            return Started("DspPopupMenu", lib_.DspPopupMenu(Int(0), args_[1].null ? nullptr : buffer, Int(2), Int(3), Text(4)));
        }
        if (call == "Ping" && Count(2)) return Started("Ping", lib_.Ping(Text(0), Int(1)));
        if (call == "IsActive" && Count(1)) return Print("IsActive", lib_.IsActive(Task(0)));
        if (call == "GetData" && Count(1)) return Quote("GetData", lib_.GetData(Task(0)));
        if (call == "GetVersion" && Count(1)) return Quote("GetVersion", lib_.GetVersion(Text(0)));
        if (call == "Wait" && (Count(1) || Count(2))) return Wait();
        if (call == "Sleep" && Count(1)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(Int(0)));
            return true;
        }
        if (call == "Type" && Count(1)) return OnGui(number, [text = args_[0].text] { TypeText(text); });
        if (call == "Key" && Count(1)) {
            int key = KeyCode(args_[0].text);
            if (key == 0) return Fail(number, "unknown key " + args_[0].text);
            return OnGui(number, [key] { SendKey(key, QString()); });
        }
        if (call == "Screenshot" && (Count(1) || Count(5))) return Screenshot(number);
        return Fail(number, "cannot run \"" + line + "\"");
    }

private:
    bool Count(size_t n) const { return args_.size() == n; }
    const char* Text(size_t i) const { return args_[i].null ? nullptr : args_[i].ansi.c_str(); }
    int Int(size_t i) const {
        try {
            return std::stoi(args_[i].text);
        } catch (const std::exception&) {
            return 0;
        }
    }
    int16_t Task(size_t i) const { return static_cast<int16_t>(args_[i].text == "$" ? lastTask_ : Int(i)); }

    bool Started(const char* name, int16_t task) {
        if (task >= 0) lastTask_ = task;
        return Print(name, task);
    }
    static bool Print(const char* name, int value) {
        std::printf("%s = %d\n", name, value);
        std::fflush(stdout);
        return true;
    }
    // Answers are Windows-1252; whoever reads them here reads UTF-8.
    static bool Quote(const char* name, const char* text) {
        std::printf("%s = \"%s\"\n", name, platform::text::AnsiToUtf8(text).c_str());
        std::fflush(stdout);
        return true;
    }
    static bool Fail(int number, const std::string& what) {
        std::fprintf(stderr, "hostkit-run: line %d: %s\n", number, what.c_str());
        return false;
    }

    bool Wait() {
        int16_t task = Task(0);
        auto limit = std::chrono::milliseconds(args_.size() > 1 ? Int(1) : 10000);
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (lib_.IsActive(task) != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Print("Wait", lib_.IsActive(task));
    }

    // Runs what on the thread of the application's windows and waits for it; at once when
    // the script runs on that thread.
    template <typename What>
    static bool OnGui(int number, What what) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return Fail(number, "no window is open (no GUI thread runs)");
        if (QThread::currentThread() == app->thread()) {
            what();
        } else {
            QMetaObject::invokeMethod(app, what, Qt::BlockingQueuedConnection);
        }
        return true;
    }

    static QWidget* KeyTarget() {
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        return QApplication::focusWidget();
    }

    static void SendKey(int key, const QString& text) {
        QWidget* target = KeyTarget();
        if (target == nullptr) return;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
        if (QWidget* still = KeyTarget()) QCoreApplication::sendEvent(still, &release);
    }

    static void TypeText(const std::string& utf8) {
        for (QChar c : QString::fromStdString(utf8)) SendKey(c.isLetterOrNumber() ? c.toUpper().unicode() : 0, c);
    }

    static int KeyCode(const std::string& name) {
        static const std::pair<const char*, int> keys[] = {
            {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Escape", Qt::Key_Escape},
            {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},   {"Left", Qt::Key_Left},
            {"Right", Qt::Key_Right},   {"Tab", Qt::Key_Tab},     {"Backspace", Qt::Key_Backspace}};
        for (const auto& [keyName, code] : keys) {
            if (name == keyName) return code;
        }
        return 0;
    }

    bool Screenshot(int number) {
        QString file = QString::fromStdString(args_[0].text);
        QRect part = args_.size() == 5 ? QRect(Int(1), Int(2), Int(3), Int(4)) : QRect();
        bool saved = false;
        bool ran = OnGui(number, [file, part, &saved] {
            QScreen* screen = QGuiApplication::primaryScreen();
            if (screen == nullptr) return;
            QPixmap shot = part.isNull() ? screen->grabWindow(0)
                                         : screen->grabWindow(0, part.x(), part.y(), part.width(), part.height());
            saved = shot.save(file, "PNG");
        });
        if (!ran) return false;
        if (!saved) return Fail(number, "could not save " + args_[0].text);
        std::printf("Screenshot = \"%s\"\n", args_[0].text.c_str());
        std::fflush(stdout);
        return true;
    }

    const Library& lib_;
    std::vector<Word> args_;
    int lastTask_ = -1;
};

int RunScript(const Library& library, std::istream& in) {
    Runner runner(library);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!runner.Line(line, number)) return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string libraryPath = platform::fs::ProgramFolder() + "../lib/libhostkit.so";
    std::string scriptPath;
    bool qtHost = false;
    bool onGuiThread = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--library" && i + 1 < argc) {
            libraryPath = argv[++i];
        } else if (argument == "--qt-host") {
            qtHost = true;
        } else if (argument == "--qt-gui-thread") {
            qtHost = true;
            onGuiThread = true;
        } else if (argument == "--help" || argument == "-h" || (!argument.empty() && argument[0] == '-' && argument != "-")) {
            std::fprintf(stderr, "usage: hostkit-run [--library PATH] [--qt-host | --qt-gui-thread] [SCRIPT]\n");
            return argument == "--help" || argument == "-h" ? 0 : 2;
        } else {
            scriptPath = argument;
        }
    }
    std::ifstream file;
    if (!scriptPath.empty() && scriptPath != "-") {
        file.open(scriptPath);
        if (!file) {
            std::fprintf(stderr, "hostkit-run: cannot read %s\n", scriptPath.c_str());
            return 2;
        }
    }
    std::istream& script = file.is_open() ? static_cast<std::istream&>(file) : std::cin;

    Library library;
    if (std::string error = library.Load(libraryPath); !error.empty()) {
        std::fprintf(stderr, "hostkit-run: %s\n", error.c_str());
        return 2;
    }

    int status = 0;
    if (qtHost) {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        if (onGuiThread) {
            QMetaObject::invokeMethod(&app, [&] {
                status = RunScript(library, script);
                QCoreApplication::quit();
            }, Qt::QueuedConnection);
            QApplication::exec();
        } else {
            std::thread runner([&] {
                status = RunScript(library, script);
                QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
            });
            QApplication::exec();
            runner.join();
        }
    } else {
        status = RunScript(library, script);
    }
    // The library stays loaded (it is linked with -z nodelete): a ping still running
    // must not lose its code.
    ::dlclose(library.handle);
    return status;
}
