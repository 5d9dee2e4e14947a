// The one application object of a unit test that shows widgets without a display.
#pragma once

#include <QApplication>

namespace kapturix::test {

/// Makes, at the first call, the test's application on Qt's offscreen platform.
inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "kapturix-test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

} // namespace kapturix::test
