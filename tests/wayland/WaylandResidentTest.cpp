// The resident program on the headless Wayland desktop: its start, the portal's shortcuts, the
// capture cycle with the portal's picture, the command line bound in sway, the tray on waybar.
#include "tests/support/Desktop.h"
#include "tests/support/ResidentFixture.h"
#include "tests/wayland/WaylandDesktop.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

using namespace kapturix;
using namespace kapturix::test;

namespace {

const QString kDialogTitle = QStringLiteral("Kapturix v4.00 *** FreeWare ***");
constexpr const char* kNoShortcutsNotice = "notice Der Desktop bietet keine globalen Tasten. | ";

// The desktop's runtime folder, where the portal's backends find PipeWire: the folder of the
// compositor's socket (the test's own XDG_RUNTIME_DIR is another).
QString desktopRuntimeDir() {
    return QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).path();
}

/// One shortcut the test backend holds: its session, id and trigger.
struct BoundShortcut {
    QString session;
    QString id;
    QString trigger;
    QString description;
};

QDBusMessage callBackend(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.impl.portal.desktop.kapturixtest", "/org/kapturix/test",
        "org.kapturix.test.GlobalShortcuts", method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

std::vector<BoundShortcut> boundShortcuts() {
    const QDBusMessage reply = callBackend("Bound");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    std::vector<BoundShortcut> bound;
    const QJsonArray list =
        QJsonDocument::fromJson(reply.arguments().front().toString().toUtf8()).array();
    for (const QJsonValue& value : list) {
        const QJsonObject o = value.toObject();
        bound.push_back({o.value("session").toString(), o.value("id").toString(),
                         o.value("preferred_trigger").toString(),
                         o.value("description").toString()});
    }
    return bound;
}

std::set<QString> sessionsOf(const std::vector<BoundShortcut>& shortcuts) {
    std::set<QString> sessions;
    for (const BoundShortcut& s : shortcuts)
        sessions.insert(s.session);
    return sessions;
}

/// The layout's size at the highest output scale: the size of the portal's picture.
QSize desktopDevicePixels() {
    QRect layout;
    double scale = 0;
    for (const QJsonValue& value : swayQuery("get_outputs").array()) {
        const QJsonObject output = value.toObject();
        layout |= rectOf(output.value("rect"));
        scale = std::max(scale, output.value("scale").toDouble());
    }
    return {int(std::lround(layout.width() * scale)), int(std::lround(layout.height() * scale))};
}

/// A resident process with its own home, settings and trace on the Wayland desktop.
class WaylandResident : public ResidentFixture {
protected:
    void SetUp() override {
        waylandApplication();
        ResidentFixture::SetUp();
    }

    void start() { startResident(KAPTURIX_BINARY, 20s); }

    bool waitForTrace(const std::string& line, size_t from, Milliseconds timeout = 10s) {
        return ResidentFixture::waitForTrace(line, from, timeout);
    }

    size_t countInTrace(const std::function<bool(const std::string&)>& matches) const {
        const std::vector<std::string> lines = trace();
        return size_t(std::count_if(lines.begin(), lines.end(), matches));
    }

    static bool dialogShown() { return !swayWindowTitled(kDialogTitle).isEmpty(); }

    /// Asks sway to close the dialog, as its close button does, and waits until it has gone.
    void closeDialog() {
        swayCommand("[title=\"FreeWare\"] kill");
        EXPECT_TRUE(waitUntil([] { return !dialogShown(); })) << "the dialog stays";
    }

    /// The shortcuts this start's resident has bound: those of sessions not in `before`.
    static std::vector<BoundShortcut> newShortcuts(const std::set<QString>& before) {
        std::vector<BoundShortcut> shortcuts = boundShortcuts();
        shortcuts.erase(
            std::remove_if(shortcuts.begin(), shortcuts.end(),
                           [&](const BoundShortcut& s) { return before.count(s.session) != 0; }),
            shortcuts.end());
        return shortcuts;
    }

    static CommandResult command(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {KAPTURIX_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv, std::chrono::seconds(10));
    }
};

TEST_F(WaylandResident, StartsOnWaylandBindsItsShortcutsAndAPressSavesTheWholeDesktop) {
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 2; // the key saves the desktop at once, the dialog shows it
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
        o.PositionX = 123; // where the dialog stood on an X11 session
        o.PositionY = 45;
    });
    const std::set<QString> before = sessionsOf(boundShortcuts());
    start();
    EXPECT_TRUE(traceHas("session wayland"));
    EXPECT_EQ(resident_->standardError().find("Xwayland"), std::string::npos)
        << "a Wayland start warns of nothing";

    std::vector<BoundShortcut> bound;
    ASSERT_TRUE(waitUntil([&] { return (bound = newShortcuts(before)).size() == 2; }))
        << "the resident's shortcuts do not reach the desktop";
    std::sort(bound.begin(), bound.end(),
              [](const BoundShortcut& a, const BoundShortcut& b) { return a.id < b.id; });
    EXPECT_EQ(bound[0].id, "hotkey1");
    EXPECT_EQ(bound[0].trigger, "ALT+Print"); // the key with Alt: the active window
    EXPECT_EQ(bound[0].description, "Kapturix: Aktives Fenster aufnehmen");
    EXPECT_EQ(bound[1].id, "hotkey2");
    EXPECT_EQ(bound[1].trigger, "Print");
    EXPECT_EQ(bound[1].description, "Kapturix: Arbeitsplatz oder Rechteck aufnehmen");

    const size_t from = trace().size();
    ASSERT_EQ(callBackend("Press", {QString("hotkey2")}).type(), QDBusMessage::ReplyMessage);
    callBackend("Release", {QString("hotkey2")});
    EXPECT_TRUE(waitForTrace("cycle desktop", from));
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the shortcut";
    EXPECT_TRUE(waitForTrace("preview drawn", from));

    // A second press while the dialog is open starts no second cycle, nor does the command line.
    callBackend("Press", {QString("hotkey2")});
    callBackend("Release", {QString("hotkey2")});
    const CommandResult busy = command({"--capture"});
    EXPECT_EQ(busy.exitCode, 4) << busy.err;
    EXPECT_EQ(busy.err, "kapturix: Kapturix is busy with a capture\n");

    const QStringList saved = QDir(folder).entryList({"*.bmp"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << "the key function saves one picture";
    const QImage picture(folder + "/" + saved.front());
    EXPECT_EQ(picture.size(), desktopDevicePixels()) << "not the whole desktop in device pixels";
    const QString settings = QString::fromStdString(env_.configHome() + "/kapturix/user.reg");
    const QDateTime written = QFileInfo(settings).lastModified();
    closeDialog();
    // The dialog's end saves the settings; the position it reads back on Wayland is not its own.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(settings).lastModified() != written; }))
        << "the settings were not saved after the dialog";
    {
        settings::RegistryFile store(settings::RegistryFile::defaultPath());
        platform::ScopedService<settings::SettingsStore> installed(store);
        LoadSetupOptions();
        EXPECT_EQ(setupOptions().PositionX, 123);
        EXPECT_EQ(setupOptions().PositionY, 45);
    }
    const std::vector<std::string> lines = trace();
    EXPECT_EQ(std::count_if(lines.begin() + long(from), lines.end(),
                            [](const std::string& l) { return l.rfind("cycle ", 0) == 0; }),
              1);
}

TEST_F(WaylandResident, AStoredKeyIsBoundAsItsTriggerAndTheTrayRegistersWithWaybar) {
    storeSettings([](SetupOptions& o) { o.Hotkey = 123; }); // Strg+F12
    const std::set<QString> before = sessionsOf(boundShortcuts());
    start();
    std::vector<BoundShortcut> bound;
    ASSERT_TRUE(waitUntil([&] { return (bound = newShortcuts(before)).size() == 2; }));
    std::set<QString> triggers;
    for (const BoundShortcut& s : bound)
        triggers.insert(s.id + "=" + s.trigger);
    EXPECT_EQ(triggers, (std::set<QString>{"hotkey1=CTRL+ALT+F12", "hotkey2=CTRL+F12"}));

    // Items are named by their connection's unique name (":1.16/StatusNotifierItem").
    const auto items = [] {
        QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher",
                                                          "/StatusNotifierWatcher",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierWatcher") << QString("RegisteredStatusNotifierItems");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    };
    const auto registered = [&] {
        for (const QString& item : items()) {
            const QDBusReply<uint> pid =
                QDBusConnection::sessionBus().interface()->servicePid(item.section('/', 0, 0));
            if (pid.isValid() && pid.value() == uint(resident_->pid()))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(registered))
        << "the icon is not among waybar's items: " << items().join(' ').toStdString();
    // The look for the tray five seconds after start finds it: no notice.
    EXPECT_TRUE(waitForTrace("tray shown", 0, 15s));
    EXPECT_EQ(countInTrace([](const std::string& l) { return l.rfind("notice ", 0) == 0; }), 0u);
}

TEST_F(WaylandResident, QuitEndsItAndASecondStartOfTheSessionEndsAtOnce) {
    storeSettings([](SetupOptions& o) { o.Confirm = true; }); // ends without a question
    start();
    const CommandResult second = command({});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(second.err.find("already running on display " +
                              qEnvironmentVariable("WAYLAND_DISPLAY").toStdString()),
              std::string::npos)
        << second.err;
    const CommandResult quit = command({"--quit"});
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_EQ(resident_->waitForExit(std::chrono::seconds(10)), 0);
}

TEST_F(WaylandResident, XcbForcedOnWaylandWarnsOnceThatCapturesMayBeBlack) {
    // The desktop has no Xwayland: the forced platform finds no X display and says so.
    ScopedVariable platformChoice("QT_QPA_PLATFORM", std::string("xcb"));
    ScopedVariable display("DISPLAY", std::nullopt);
    const CommandResult refused = command({});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("QT_QPA_PLATFORM=xcb, but DISPLAY is not set"), std::string::npos)
        << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

/// The resident on a session bus whose portal has no global shortcuts, as a plain sway session.
class WaylandResidentWithoutShortcuts : public WaylandResident {
protected:
    void SetUp() override {
        WaylandResident::SetUp();
        ASSERT_TRUE(portals_.isValid());
        for (const char* name : {"wlr.portal", "gtk.portal"})
            ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/xdg-desktop-portal/portals/") + name,
                                    portals_.filePath(name)));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DESKTOP_PORTAL_DIR", portals_.path());
        environment.insert("XDG_RUNTIME_DIR", desktopRuntimeDir());
        bus_ = std::make_unique<PrivateBus>("/usr/share/dbus-1/services", environment);
        ASSERT_FALSE(bus_->address().isEmpty()) << "no private bus";
        busVariable_ = std::make_unique<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS",
                                                        bus_->address().toStdString());
    }

    void TearDown() override {
        swayCommand("unbindsym Print");
        WaylandResident::TearDown();
        busVariable_.reset();
    }

    QTemporaryDir portals_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<ScopedVariable> busVariable_;
};

TEST_F(WaylandResidentWithoutShortcuts, SaysOnceHowToBindTheCommandAndASwayBindingCaptures) {
    start();
    const auto isNotice = [](const std::string& l) { return l.rfind(kNoShortcutsNotice, 0) == 0; };
    ASSERT_TRUE(waitUntil([&] { return countInTrace(isNotice) == 1; }, 15000))
        << "no notice that the desktop has no global shortcuts";
    const std::vector<std::string> lines = trace();
    const auto notice = std::find_if(lines.begin(), lines.end(), isNotice);
    EXPECT_NE(notice->find("kapturix --capture"), std::string::npos) << *notice;
    EXPECT_NE(notice->find("Tastatur-Einstellungen"), std::string::npos) << *notice;

    // This bus has no tray host: the look for the icon, made after the resident offers its
    // command line, names the command line but no key the resident does not have.
    ASSERT_TRUE(waitForTrace("tray missing", 0, 15s));
    EXPECT_TRUE(waitForTrace("notice Kein Infobereich f\u00fcr das Kapturix-Symbol. | Aufnahme: "
                             "kapturix --capture | Beenden: kapturix --quit",
                             0, 20s)); // after the first notice has gone

    // The key bound in sway reaches the resident through the command line.
    const size_t from = trace().size();
    // Without the bus's guid: a comma would end sway's command.
    ASSERT_TRUE(swayCommand(QString("bindsym Print exec env DBUS_SESSION_BUS_ADDRESS=%1 %2 "
                                    "--capture")
                                .arg(bus_->address().section(',', 0, 0), KAPTURIX_BINARY)));
    runTool("wtype", {"-k", "Print"});
    EXPECT_TRUE(waitForTrace("cycle desktop", from));
    ASSERT_TRUE(waitUntil(dialogShown))
        << "no dialog after the bound key; the resident "
        << (resident_->running() ? "runs" : "has ended") << ": " << resident_->standardError()
        << "\nthe bus's services: " << bus_->log().toStdString();
    closeDialog();
    // The re-arming after the cycle tells nothing again.
    EXPECT_EQ(countInTrace(isNotice), 1u);
}

} // namespace
