// Qt's user-scope settings pointed at a place where no file can be made.
#include "widgets/ToolkitSettings.h"

#include <QSettings>

namespace kapturix {

void discardToolkitSettings() {
    // No file can exist below /dev/null, for any user: reads find nothing, writes fail
    // quietly, and no folder is made on the way.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

} // namespace kapturix
