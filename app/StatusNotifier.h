// How the desktop shows tray icons: as StatusNotifierItems or in an XEmbed tray.
#pragma once

namespace kapturix {

/// True when the session bus has a StatusNotifierWatcher that reports a registered host.
/// Qt then shows a tray icon as a StatusNotifierItem (it decides by the same question, once,
/// when it shows the first icon); such a panel knows no double click, and its primary click
/// (the item's Activate) reaches the program as a single Trigger. False without a session
/// bus, without a watcher, or when the watcher has no host: the icon goes into an XEmbed tray.
bool trayUsesStatusNotifierItems();

} // namespace kapturix
