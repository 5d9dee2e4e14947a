// The pieces of the headless Wayland desktop that tests rely on: the global-shortcuts portal with
// the tests' backend, key presses into sway's bindings, waybar's tray watcher.
#include "tests/wayland/WaylandDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kapturix::test;

namespace {

// Exercises the desktop's services from outside, over the session bus and through sway's commands.
// The first test plays both ends of the portal: it creates a session and binds a shortcut as an
// application, then presses and releases it at the test backend. Each of those steps needs the one
// before. Signals gather in recorders that the test polls with waitUntil, since they are delivered
// while events are processed. Shortcut and its two stream operators let Qt marshal the list that
// BindShortcuts takes.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal puts the caller's bus name into its object paths without the leading colon and with
// underscores for dots: ":1.42" becomes "1_42".
QString senderPart() {
    QString sender = QDBusConnection::sessionBus().baseService();
    return sender.remove(0, 1).replace('.', '_');
}

} // namespace

// A shortcut as BindShortcuts takes it: (sa{sv}).
struct Shortcut {
    QString id;
    QVariantMap options;
};
// Lets a QVariant hold the type. The macro must stand outside every namespace, so the unnamed one
// is closed before it.
Q_DECLARE_METATYPE(Shortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    // The begin and end calls wrap both fields into one structure; without them they would go out
    // as two separate values.
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

// Registering the type with Qt D-Bus needs both directions, although the test only sends it. The
// fields are read in the order they were written.
const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

namespace {

TEST(WaylandDesktopTest, GlobalShortcutsReachTheTestBackendAndComeBackActivated) {
    waylandApplication();
    // Both types must be registered before the call that sends them; registering the element does
    // not cover the list.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    SignalRecorder responses, activations;
    // A request's path ends in the handle_token given with the call, so it is known beforehand,
    // such as /org/freedesktop/portal/desktop/request/1_42/create. Subscribing before the call
    // means that a quick Response is not missed.
    const QString requests = kPortalPath + "/request/" + senderPart() + '/';
    ASSERT_TRUE(bus.connect(QString(), requests + "create", "org.freedesktop.portal.Request",
                            "Response", &responses, SLOT(record(QDBusMessage))));
    ASSERT_TRUE(bus.connect(QString(), requests + "bind", "org.freedesktop.portal.Request",
                            "Response", &responses, SLOT(record(QDBusMessage))));
    // Activated and Deactivated share one recorder, so its list also shows their order.
    ASSERT_TRUE(bus.connect(kPortal, kPortalPath, kShortcuts, "Activated", &activations,
                            SLOT(record(QDBusMessage))));
    ASSERT_TRUE(bus.connect(kPortal, kPortalPath, kShortcuts, "Deactivated", &activations,
                            SLOT(record(QDBusMessage))));

    QDBusInterface portal(kPortal, kPortalPath, kShortcuts, bus);
    // The reply carries only the request's path; the outcome follows as a Response signal.
    const QDBusReply<QDBusObjectPath> created = portal.call(
        "CreateSession", QVariantMap{{"handle_token", "create"}, {"session_handle_token", "s1"}});
    ASSERT_TRUE(created.isValid()) << created.error().message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return responses.messages.size() == 1; }));
    // The first argument of Response is its code, and 0 means success.
    EXPECT_EQ(responses.messages.at(0).arguments().at(0).toUInt(), 0u);
    // The session's path follows the same pattern as a request's and ends in the
    // session_handle_token "s1".
    const QString session = kPortalPath + "/session/" + senderPart() + "/s1";

    const QList<Shortcut> shortcuts{
        {"capture", {{"description", "Bildschirm aufnehmen"}, {"preferred_trigger", "Print"}}}};
    // The session is wrapped as a QDBusObjectPath so that it is sent as an object path and not as
    // a string.
    const QDBusReply<QDBusObjectPath> bound = portal.call(
        "BindShortcuts", QVariant::fromValue(QDBusObjectPath(session)),
        QVariant::fromValue(shortcuts), QString(), QVariantMap{{"handle_token", "bind"}});
    ASSERT_TRUE(bound.isValid()) << bound.error().message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return responses.messages.size() == 2; }));
    EXPECT_EQ(responses.messages.at(1).arguments().at(0).toUInt(), 0u);

    QDBusInterface backend("org.freedesktop.impl.portal.desktop.kapturixtest", "/org/kapturix/test",
                           "org.kapturix.test.GlobalShortcuts", bus);
    // The backend returns its shortcuts as JSON text, which shows what really came through the
    // portal.
    const QDBusReply<QString> list = backend.call("Bound");
    ASSERT_TRUE(list.isValid()) << list.error().message().toStdString();
    const QJsonArray entries = QJsonDocument::fromJson(list.value().toUtf8()).array();
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject entry = entries.at(0).toObject();
    EXPECT_EQ(entry.value("id").toString(), "capture");
    EXPECT_EQ(entry.value("description").toString(), "Bildschirm aufnehmen");
    EXPECT_EQ(entry.value("preferred_trigger").toString(), "Print");

    const QDBusReply<uint> pressed = backend.call("Press", "capture");
    ASSERT_TRUE(pressed.isValid());
    // Press returns the number of sessions it reached, here the one created above.
    EXPECT_EQ(pressed.value(), 1u);
    ASSERT_TRUE(waitUntil([&] { return activations.messages.size() == 1; }));
    const QDBusMessage activated = activations.messages.at(0);
    EXPECT_EQ(activated.member(), "Activated");
    EXPECT_EQ(activated.arguments().at(0).value<QDBusObjectPath>().path(), session);
    EXPECT_EQ(activated.arguments().at(1).toString(), "capture");
    // Released only after Activated has been seen, so the second message must come from the
    // release.
    backend.call("Release", "capture");
    ASSERT_TRUE(waitUntil([&] { return activations.messages.size() == 2; }));
    EXPECT_EQ(activations.messages.at(1).member(), "Deactivated");
    // An id that was not bound reaches no session.
    EXPECT_EQ(backend.call("Press", "unbound").arguments().value(0).toUInt(), 0u);
}

TEST(WaylandDesktopTest, KeyPressesFireSwayBindings) {
    waylandApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // sway runs the bound commands in processes of their own, so the files they create are the
    // sign that a binding fired.
    const QString plain = folder.filePath("print"), withAlt = folder.filePath("alt-print");
    ASSERT_TRUE(swayCommand("bindsym Print exec touch " + plain));
    // Mod1 is sway's name for the modifier that wtype calls alt.
    ASSERT_TRUE(swayCommand("bindsym Mod1+Print exec touch " + withAlt));
    runTool("wtype", {"-k", "Print"});
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(plain); }));
    // Checked once the plain binding has fired, so the key press has already been handled by then.
    EXPECT_FALSE(QFile::exists(withAlt));
    // -M holds the modifier down, -k types the key and -m lets the modifier go again, so that it
    // does not stay pressed for later keys.
    runTool("wtype", {"-M", "alt", "-k", "Print", "-m", "alt"});
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(withAlt); }));
    // The bindings live in sway and would outlast this test, while its folder is removed at the
    // end.
    swayCommand("unbindsym Print");
    swayCommand("unbindsym Mod1+Print");
}

TEST(WaylandDesktopTest, WaybarHostsTheTray) {
    waylandApplication();
    QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", QDBusConnection::sessionBus());
    // The interface is invalid when nobody owns the service name on the bus.
    ASSERT_TRUE(watcher.isValid()) << "no StatusNotifierWatcher on the bus";
    // The watcher only keeps the list of items; a host has to register with it before they are
    // shown.
    EXPECT_TRUE(watcher.property("IsStatusNotifierHostRegistered").toBool());
}

} // namespace
