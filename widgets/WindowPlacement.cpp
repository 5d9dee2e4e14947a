// Whether the program can place its own top-level windows and read their positions back.
#include "widgets/WindowPlacement.h"

#include <QGuiApplication>

namespace kapturix {

bool clientPlacesWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace kapturix
