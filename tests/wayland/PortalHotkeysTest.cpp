// Hotkeys through the desktop portal's global shortcuts on sway: the real frontend forwards to
// the test desktop's shortcuts backend, which records the bindings and presses shortcuts.
#include "platform/wayland/PortalHotkeys.h"
#include "tests/wayland/WaylandDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <vector>

using namespace kapturix;
using namespace kapturix::test;
using platform::HotkeyAlt;
using platform::HotkeyControl;
using platform::PortalHotkeys;

namespace {

const QString kBackend = QStringLiteral("org.freedesktop.impl.portal.desktop.kapturixtest");
const QString kControlPath = QStringLiteral("/org/kapturix/test");
const QString kControlInterface = QStringLiteral("org.kapturix.test.GlobalShortcuts");
const unsigned kCtrlAlt = HotkeyControl | HotkeyAlt;

QDBusMessage askBackend(const QString& method, const QList<QVariant>& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kBackend, kControlPath, kControlInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

struct BoundShortcut {
    QString trigger;
    QString description;
};

// What the backend holds for `session`: shortcut id -> trigger and description.
std::map<QString, BoundShortcut> boundIn(const QString& session) {
    const QDBusMessage reply = askBackend("Bound");
    std::map<QString, BoundShortcut> bound;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return bound;
    const QJsonArray all =
        QJsonDocument::fromJson(reply.arguments().at(0).toString().toUtf8()).array();
    for (const QJsonValue& value : all) {
        const QJsonObject o = value.toObject();
        if (o.value("session").toString() == session)
            bound[o.value("id").toString()] = {o.value("preferred_trigger").toString(),
                                               o.value("description").toString()};
    }
    return bound;
}

std::map<QString, QString> triggersIn(const QString& session) {
    std::map<QString, QString> triggers;
    for (const auto& [id, shortcut] : boundIn(session))
        triggers[id] = shortcut.trigger;
    return triggers;
}

// The sessions the backend has for applications (every test process has an empty app_id).
int sessionCount() {
    const QDBusMessage reply = askBackend("Bound");
    QSet<QString> sessions;
    for (const QJsonValue& value :
         QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array())
        sessions.insert(value.toObject().value("session").toString());
    return sessions.size();
}

// Presses `shortcut` in the backend; the number of sessions it was activated in (sessions of
// earlier test processes and of ended frontends included: the backend keeps them).
uint press(const QString& shortcut) {
    const QDBusMessage reply = askBackend("Press", {shortcut});
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toUInt() : 0;
}

// Registers as the resident arms its keys: both ids unregistered, then registered in order.
struct Registration {
    int32_t id;
    unsigned modifiers;
    int32_t key;
};
void arm(PortalHotkeys& hotkeys, const std::vector<Registration>& registrations) {
    hotkeys.unregisterHotkey(-1);
    hotkeys.unregisterHotkey(-2);
    for (const Registration& r : registrations)
        EXPECT_TRUE(hotkeys.registerHotkey(r.id, r.modifiers, r.key)) << r.id;
}

bool waitBound(PortalHotkeys& hotkeys, const std::vector<int32_t>& ids) {
    return waitUntil([&] {
        for (int32_t id : ids)
            if (!hotkeys.isBound(id))
                return false;
        return true;
    });
}

class PortalHotkeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        waylandApplication();
        ASSERT_TRUE(PortalHotkeys::isAvailable()) << "the desktop offers no global shortcuts";
    }

    PortalHotkeys::Options options() {
        PortalHotkeys::Options o;
        o.descriptions = {{-1, "Aktives Fenster aufnehmen"}, {-2, "Arbeitsplatz aufnehmen"}};
        return o;
    }

    // Collects the ids the press handler of `hotkeys` receives.
    std::vector<int32_t>& recordPresses(PortalHotkeys& hotkeys) {
        auto& presses = presses_[&hotkeys];
        hotkeys.setPressHandler([&presses](int32_t id) { presses.push_back(id); });
        return presses;
    }

    std::map<PortalHotkeys*, std::vector<int32_t>> presses_;
};

// The process that owns the portal frontend's name on the session bus.
uint portalFrontendPid() {
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid("org.freedesktop.portal.Desktop");
    return pid.isValid() ? pid.value() : 0;
}

TEST_F(PortalHotkeysTest, PrintAndAltPrintAreBoundAndTheirPressesReachTheHandler) {
    PortalHotkeys hotkeys(options());
    std::vector<int32_t>& presses = recordPresses(hotkeys);
    int bindings = 0;
    QObject::connect(&hotkeys, &PortalHotkeys::bindingAnswered, [&](bool accepted) {
        EXPECT_TRUE(accepted);
        ++bindings;
    });
    arm(hotkeys, {{-1, HotkeyAlt, 44}, {-2, 0, 44}});
    ASSERT_TRUE(waitBound(hotkeys, {-1, -2}));
    ASSERT_FALSE(hotkeys.sessionPath().isEmpty());

    const std::map<QString, BoundShortcut> bound = boundIn(hotkeys.sessionPath());
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound.at("hotkey1").trigger, "ALT+Print");
    EXPECT_EQ(bound.at("hotkey1").description, "Aktives Fenster aufnehmen");
    EXPECT_EQ(bound.at("hotkey2").trigger, "Print");
    EXPECT_EQ(bound.at("hotkey2").description, "Arbeitsplatz aufnehmen");

    // Each press once, with the id it was registered under, in the order pressed.
    ASSERT_GE(press("hotkey2"), 1u);
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 1; }));
    EXPECT_EQ(presses.at(0), -2);
    ASSERT_GE(press("hotkey1"), 1u);
    ASSERT_GE(press("hotkey2"), 1u);
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 3; }));
    EXPECT_EQ(presses, (std::vector<int32_t>{-2, -1, -2}));
    // The four changes of one arming went to the portal as one binding.
    EXPECT_EQ(bindings, 1);
}

TEST_F(PortalHotkeysTest, ChangingTheKeyRebindsInTheSameSession) {
    PortalHotkeys hotkeys(options());
    std::vector<int32_t>& presses = recordPresses(hotkeys);
    arm(hotkeys, {{-1, HotkeyAlt, 44}, {-2, 0, 44}});
    ASSERT_TRUE(waitBound(hotkeys, {-1, -2}));
    const QString session = hotkeys.sessionPath();
    const int sessions = sessionCount();

    struct Case {
        const char* what;
        std::vector<Registration> registrations;
        std::map<QString, QString> triggers;
        const char* pressed;
        int32_t expectedId;
    };
    const Case cases[] = {
        {"Ctrl+F12, function 0",
         {{-1, kCtrlAlt, 123}, {-2, HotkeyControl, 123}},
         {{"hotkey1", "CTRL+ALT+F12"}, {"hotkey2", "CTRL+F12"}},
         "hotkey1",
         -1},
        {"Ctrl+Num 5, function 1",
         {{-2, kCtrlAlt, 101}, {-1, HotkeyControl, 101}},
         {{"hotkey2", "CTRL+ALT+KP_5"}, {"hotkey1", "CTRL+KP_5"}},
         "hotkey2",
         -2},
        {"the queried key Q, function 0",
         {{-1, kCtrlAlt, 'Q'}, {-2, HotkeyControl, 'Q'}},
         {{"hotkey1", "CTRL+ALT+q"}, {"hotkey2", "CTRL+q"}},
         "hotkey2",
         -2},
        {"Print, function 4: the key alone only",
         {{-2, 0, 44}},
         {{"hotkey2", "Print"}},
         "hotkey2",
         -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        arm(hotkeys, c.registrations);
        ASSERT_TRUE(waitUntil([&] { return triggersIn(session) == c.triggers; }))
            << "the backend did not get the new triggers";
        for (const Registration& r : c.registrations)
            ASSERT_TRUE(waitUntil([&] { return hotkeys.isBound(r.id); }));
        EXPECT_EQ(hotkeys.sessionPath(), session);
        EXPECT_EQ(sessionCount(), sessions) << "a binding made a new session";
        presses.clear();
        ASSERT_GE(press(c.pressed), 1u);
        ASSERT_TRUE(waitUntil([&] { return !presses.empty(); }));
        EXPECT_EQ(presses, std::vector<int32_t>{c.expectedId});
    }
    EXPECT_FALSE(hotkeys.isBound(-1)); // function 4 left it out
    // hotkey1 is no longer ours: its press is not delivered, the next one of hotkey2 is.
    presses.clear();
    press("hotkey1");
    ASSERT_GE(press("hotkey2"), 1u);
    ASSERT_TRUE(waitUntil([&] { return !presses.empty(); }));
    EXPECT_EQ(presses, std::vector<int32_t>{-2});

    // Disarmed (a dialog is open while the key is Print): nothing stays bound.
    hotkeys.unregisterHotkey(-1);
    hotkeys.unregisterHotkey(-2);
    ASSERT_TRUE(waitUntil([&] { return triggersIn(session).empty(); }));
    presses.clear();
    press("hotkey2");
    // Armed again, both come back, and only presses from then on arrive.
    arm(hotkeys, {{-1, HotkeyAlt, 44}, {-2, 0, 44}});
    ASSERT_TRUE(waitUntil([&] {
        return triggersIn(session) ==
               std::map<QString, QString>{{"hotkey1", "ALT+Print"}, {"hotkey2", "Print"}};
    }));
    ASSERT_TRUE(waitBound(hotkeys, {-1, -2}));
    ASSERT_GE(press("hotkey1"), 1u);
    ASSERT_TRUE(waitUntil([&] { return !presses.empty(); }));
    EXPECT_EQ(presses, std::vector<int32_t>{-1});
}

TEST_F(PortalHotkeysTest, OnlyItsOwnSessionsActivationsReachAHandler) {
    PortalHotkeys first(options());
    PortalHotkeys second(options());
    std::vector<int32_t>& firstPresses = recordPresses(first);
    std::vector<int32_t>& secondPresses = recordPresses(second);
    arm(first, {{-1, HotkeyAlt, 44}, {-2, 0, 44}});
    arm(second, {{-1, kCtrlAlt, 123}});
    ASSERT_TRUE(waitBound(first, {-1, -2}));
    ASSERT_TRUE(waitBound(second, {-1}));
    ASSERT_NE(first.sessionPath(), second.sessionPath());

    // hotkey1 is activated in both sessions: each object hears it once.
    ASSERT_GE(press("hotkey1"), 2u);
    ASSERT_TRUE(waitUntil([&] { return !firstPresses.empty() && !secondPresses.empty(); }));
    // hotkey2 only in the first; its press comes after, so the first's list is complete then.
    ASSERT_GE(press("hotkey2"), 1u);
    ASSERT_TRUE(waitUntil([&] { return firstPresses.size() >= 2; }));
    EXPECT_EQ(firstPresses, (std::vector<int32_t>{-1, -2}));
    EXPECT_EQ(secondPresses, std::vector<int32_t>{-1});

    // An Activated signal of someone else than the portal, naming the first's session, is
    // not a press; a real press sent after it is.
    QDBusMessage forged = QDBusMessage::createSignal(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts", "Activated");
    forged << QVariant::fromValue(QDBusObjectPath(first.sessionPath())) << QString("hotkey2")
           << qulonglong(1) << QVariantMap();
    ASSERT_TRUE(QDBusConnection::sessionBus().send(forged));
    firstPresses.clear();
    ASSERT_GE(press("hotkey1"), 1u);
    ASSERT_TRUE(waitUntil([&] { return !firstPresses.empty(); }));
    EXPECT_EQ(firstPresses, std::vector<int32_t>{-1});
}

TEST_F(PortalHotkeysTest, AFrontendThatEndsIsReplacedByANewSessionWithTheSameShortcuts) {
    PortalHotkeys hotkeys(options());
    std::vector<int32_t>& presses = recordPresses(hotkeys);
    arm(hotkeys, {{-1, kCtrlAlt, 123}, {-2, HotkeyControl, 123}});
    ASSERT_TRUE(waitBound(hotkeys, {-1, -2}));
    const QString session = hotkeys.sessionPath();

    const uint frontend = portalFrontendPid();
    ASSERT_NE(frontend, 0u);
    ASSERT_EQ(::kill(pid_t(frontend), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] {
        return !hotkeys.sessionPath().isEmpty() && hotkeys.sessionPath() != session &&
               hotkeys.isBound(-1) && hotkeys.isBound(-2);
    })) << "no new session after the portal ended";
    EXPECT_NE(portalFrontendPid(), frontend);
    EXPECT_EQ(triggersIn(hotkeys.sessionPath()),
              (std::map<QString, QString>{{"hotkey1", "CTRL+ALT+F12"}, {"hotkey2", "CTRL+F12"}}));
    presses.clear();
    ASSERT_GE(press("hotkey2"), 1u);
    ASSERT_TRUE(waitUntil([&] { return !presses.empty(); }));
    EXPECT_EQ(presses, std::vector<int32_t>{-2});
}

TEST_F(PortalHotkeysTest, ASessionTheDesktopEndsIsReplacedByANewOne) {
    PortalHotkeys hotkeys(options());
    std::vector<int32_t>& presses = recordPresses(hotkeys);
    arm(hotkeys, {{-1, HotkeyAlt, 44}, {-2, 0, 44}});
    ASSERT_TRUE(waitBound(hotkeys, {-1, -2}));
    const QString session = hotkeys.sessionPath();

    const QDBusMessage closed = askBackend("CloseSession", {session});
    ASSERT_EQ(closed.arguments().value(0).toBool(), true);
    ASSERT_TRUE(waitUntil([&] {
        return !hotkeys.sessionPath().isEmpty() && hotkeys.sessionPath() != session &&
               hotkeys.isBound(-1) && hotkeys.isBound(-2);
    })) << "no new session after the desktop closed it";
    EXPECT_EQ(triggersIn(hotkeys.sessionPath()),
              (std::map<QString, QString>{{"hotkey1", "ALT+Print"}, {"hotkey2", "Print"}}));
    ASSERT_GE(press("hotkey1"), 1u);
    ASSERT_TRUE(waitUntil([&] { return !presses.empty(); }));
    EXPECT_EQ(presses, std::vector<int32_t>{-1});
}

TEST_F(PortalHotkeysTest, KeysWithoutATriggerAreRefusedAndKeepNothing) {
    PortalHotkeys hotkeys(options());
    arm(hotkeys, {{-1, kCtrlAlt, 123}});
    ASSERT_TRUE(waitBound(hotkeys, {-1}));
    const QString session = hotkeys.sessionPath();
    // A stored code that names no key: refused, and the id's earlier registration is gone.
    EXPECT_FALSE(hotkeys.registerHotkey(-1, kCtrlAlt, 7));
    EXPECT_FALSE(hotkeys.registerHotkey(-2, HotkeyControl, 0));
    ASSERT_TRUE(waitUntil([&] { return triggersIn(session).empty(); }));
    EXPECT_FALSE(hotkeys.isBound(-1));
}

// A window that keeps the native codes of the key presses it gets.
class KeyWindow : public ColourWindow {
public:
    KeyWindow() : ColourWindow(QColor(90, 120, 200), "Kapturix key probe") {
        setFocusPolicy(Qt::StrongFocus);
    }
    struct Press {
        quint32 scanCode;
        quint32 virtualKey;
    };
    std::vector<Press> presses;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        presses.push_back({event->nativeScanCode(), event->nativeVirtualKey()});
    }
};

// sway's seat has a keyboard only while a virtual keyboard exists, and one that comes and goes
// with a single key (wtype) is gone before a client can take the keyboard. This keeps one for
// the keys that follow.
class KeyboardHolder {
public:
    KeyboardHolder() {
        // A long wait before its one key: the test ends it long before.
        process_.start("wtype", {"-s", "600000", "-k", "Escape"});
    }
    ~KeyboardHolder() {
        process_.kill();
        process_.waitForFinished();
    }
    static bool seatHasKeyboard() {
        for (const QJsonValue& seat : swayQuery("get_seats").array())
            if (seat.toObject().value("capabilities").toInt() & 2)
                return true;
        return false;
    }

private:
    QProcess process_;
};

TEST_F(PortalHotkeysTest, KeysPressedInAWindowGiveTheirVirtualKeyCodes) {
    KeyboardHolder keyboard;
    ASSERT_TRUE(waitUntil(KeyboardHolder::seatHasKeyboard)) << "no keyboard on the seat";
    KeyWindow window;
    ASSERT_TRUE(showAndWaitDrawn(window, QColor(90, 120, 200)));
    ASSERT_TRUE(waitUntil([&] {
        return swayFocusedNode().value("name").toString() == window.windowTitle() &&
               QGuiApplication::focusWindow() == window.windowHandle();
    }));
    PortalHotkeys hotkeys(options());
    const struct {
        const char* keysym;
        int32_t virtualKey;
    } cases[] = {{"q", 'Q'},         {"Q", 'Q'},    {"7", '7'},       {"F13", 124},
                 {"semicolon", 186}, {"KP_5", 101}, {"KP_Begin", 12}, {"Print", 44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keysym);
        window.presses.clear();
        runTool("wtype", {"-k", c.keysym});
        ASSERT_TRUE(waitUntil([&] { return !window.presses.empty(); }));
        ASSERT_FALSE(window.presses.empty());
        const KeyWindow::Press& pressed = window.presses.front();
        EXPECT_EQ(hotkeys.virtualKeyOfPress(pressed.scanCode, pressed.virtualKey), c.virtualKey);
    }
}

TEST(PortalHotkeysWithoutPortal, NotAvailableAndNothingBound) {
    waylandApplication();
    PrivateBus privateBus;
    ASSERT_TRUE(privateBus.bus().isConnected());
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(PortalHotkeys::isAvailable(privateBus.bus()));
    EXPECT_LT(waited.elapsed(), 2000) << "a missing portal should be known at once";

    PortalHotkeys::Options options;
    options.bus = privateBus.bus();
    PortalHotkeys hotkeys(options);
    int answers = 0, refusals = 0;
    QObject::connect(&hotkeys, &PortalHotkeys::bindingAnswered, [&](bool accepted) {
        ++answers;
        refusals += accepted ? 0 : 1;
    });
    EXPECT_TRUE(hotkeys.registerHotkey(-2, 0, 44)); // handed on; the portal's answer comes later
    ASSERT_TRUE(waitUntil([&] { return answers > 0; }));
    EXPECT_EQ(refusals, answers);
    EXPECT_FALSE(hotkeys.isBound(-2));
    EXPECT_TRUE(hotkeys.sessionPath().isEmpty());
}

TEST(PortalHotkeysWithoutPortal, APortalWithoutAShortcutsBackendOffersNone) {
    waylandApplication();
    // The real frontend with the desktop's wlr and gtk backends only, as a plain sway session
    // has them.
    QTemporaryDir portals;
    ASSERT_TRUE(portals.isValid());
    for (const char* name : {"wlr.portal", "gtk.portal"})
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/xdg-desktop-portal/portals/") + name,
                                portals.filePath(name)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DESKTOP_PORTAL_DIR", portals.path());
    PrivateBus privateBus("/usr/share/dbus-1/services", environment);
    ASSERT_TRUE(privateBus.bus().isConnected());

    // The frontend answers for its other portals, so it is there, yet no global shortcuts.
    const auto frontendAnswers = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                          "/org/freedesktop/portal/desktop",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.freedesktop.portal.Settings") << QString("version");
        return privateBus.bus().call(get, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(waitUntil(frontendAnswers, 20000)) << "the portal frontend did not start";
    EXPECT_FALSE(PortalHotkeys::isAvailable(privateBus.bus()));
}

} // namespace
