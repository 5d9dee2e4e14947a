// Access to the resources compiled from resources/kapturix.qrc.
#include "widgets/Resources.h"

// The resources live in a static library: this reference keeps the linker from dropping them.
static void initKapturixResources() {
    Q_INIT_RESOURCE(kapturix);
}

namespace kapturix {

void initResources() {
    static const bool done = [] {
        initKapturixResources();
        return true;
    }();
    (void)done;
}

QIcon programIcon() {
    initResources();
    QIcon icon;
    icon.addFile(":/icons/kapturix-16.png", QSize(16, 16));
    icon.addFile(":/icons/kapturix-32.png", QSize(32, 32));
    return icon;
}

QString captureSoundResource() {
    initResources();
    return QStringLiteral(":/TYPE");
}

} // namespace kapturix
