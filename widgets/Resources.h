// The program's own resources: the icon and the capture sound.
#pragma once

#include <QIcon>
#include <QString>

namespace kapturix {

/// Makes the resources linked into the program available; safe to call more than once.
void initResources();
/// The program icon with its 16 and 32 pixel images and the scalable one.
QIcon programIcon();
/// The resource path of the capture sound, the wave "TYPE".
QString captureSoundResource();

} // namespace kapturix
