// One QApplication for a test binary, on the offscreen platform unless the environment
// names another (screenshots run under xvfb). Call EnsureQtApp() before making a widget.
#pragma once

#include <stdlib.h>

#include <QApplication>

namespace testing_support {

inline QApplication& EnsureQtApp() {
    static int argc = 1;
    static char name[] = "klaxora-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace testing_support
