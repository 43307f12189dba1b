#pragma once

#include <QApplication>

// The application object every window needs, made once for the whole test program. Closing
// a window must not end it: the next test makes a new window.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "e2e_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}
