// The tray host of the headless desktop: a QSystemTrayIcon is embedded and receives clicks.
#include "tests/support/Desktop.h"

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <vector>

using namespace kapturix::test;

namespace {

// Shows a tray icon on the headless desktop and checks that the tray host embeds it and passes a
// click on. The test requires a tray host and its panel first, then waits for the icon's window,
// takes its rectangle and clicks the middle. Later steps use what earlier ones found, so a failed
// ASSERT ends the test.
QIcon redIcon() {
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// trayer's own window, the one the tray icons are embedded into.

bool inside(const Rect& inner, const Rect& outer) {
    // Touching edges count as inside: an icon 22 wide at x 0 fits a panel 22 wide at x 0, since 22
    // <= 22.
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

} // namespace

TEST(DesktopTray, IconIsEmbeddedInTheTrayHostAndGetsClicks) {
    KAPTURIX_REQUIRE_DESKTOP();
    desktopApplication();
    ASSERT_TRUE(selectionOwner("_NET_SYSTEM_TRAY_S0")) << "no tray host owns the tray selection";
    auto panel = trayPanel();
    ASSERT_TRUE(panel) << "no trayer panel window";
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s));

    QSystemTrayIcon icon(redIcon());
    std::vector<QSystemTrayIcon::ActivationReason> reasons;
    QObject::connect(&icon, &QSystemTrayIcon::activated,
                     [&](QSystemTrayIcon::ActivationReason reason) { reasons.push_back(reason); });
    icon.show();

    // The tray host is another process and embeds the icon some time after show(), so the test
    // polls until exactly one icon window is there.
    ASSERT_TRUE(waitFor([&] { return trayIconsOf("kapturix-test").size() == 1; }, 10s))
        << "the icon's window was not reparented into the tray";
    ASSERT_TRUE(waitFor([&] { return icon.geometry().isValid(); }, 10s));
    const WindowId embedded = trayIconsOf("kapturix-test").front();
    auto iconRect = rootGeometry(embedded);
    auto panelRect = rootGeometry(*panel);
    ASSERT_TRUE(iconRect && panelRect);
    EXPECT_GT(iconRect->width, 0);
    EXPECT_TRUE(inside(*iconRect, *panelRect));

    ASSERT_TRUE(clickAt(iconRect->x + iconRect->width / 2, iconRect->y + iconRect->height / 2));
    ASSERT_TRUE(waitFor([&] { return !reasons.empty(); }, 10s)) << "the click did not arrive";
    EXPECT_EQ(reasons.front(), QSystemTrayIcon::Trigger);
}
