// The question Qt asks the session bus before it shows a tray icon as a StatusNotifierItem.
#include "app/StatusNotifier.h"

#include <QDBusConnection>
#include <QDBusInterface>

namespace kapturix {

bool trayUsesStatusNotifierItems() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace kapturix
