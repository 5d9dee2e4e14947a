// Program entry of the resident: one instance, no visible window, the message loop.
#include "app/Tray.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The lock comes before anything else: a second copy ends at once, silently, having
    // read and written nothing.
    kapturix::SingleInstance instance("Kapturix_v4");
    if (!instance.acquired())
        return 0;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TTray1 tray;
    return QApplication::exec();
}
