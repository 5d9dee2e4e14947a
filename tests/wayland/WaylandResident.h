// The resident on the headless Wayland desktop as its tests start and drive it: its own home,
// the test backend's shortcuts, sway's windows, a pointer and a keyboard on the seat, the
// dialog's menu bar on a global menu panel.
#pragma once

#include "tests/support/Desktop.h"
#include "tests/support/ResidentFixture.h"
#include "tests/wayland/WaylandDesktop.h"

#include <QBuffer>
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
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

namespace kapturix::test {

inline const QString kDialogTitle = QStringLiteral("Kapturix v4.00 *** FreeWare ***");
// The title of the error box and of the program's notices.
inline const QString kMessageBoxTitle = QStringLiteral("Kapturix");
inline const QString kQueryTitle = QStringLiteral("Drucktaste definieren");
inline const QString kAboutTitle = QStringLiteral("\u00dcber Kapturix v4.00");
inline constexpr const char* kSuspendItem = " Anhalten";
// The file the wlr Screenshot backend writes every picture to.
inline constexpr const char* kPortalPicture = "/tmp/out.png";
inline constexpr const char* kNoShortcutsNotice =
    "notice Der Desktop bietet keine globalen Tasten. | ";

// The desktop's runtime folder, where the portal's backends find PipeWire: the folder of the
// compositor's socket (the test's own XDG_RUNTIME_DIR is another).
inline QString desktopRuntimeDir() {
    return QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).path();
}

/// One shortcut the test backend holds: its session, id and trigger.
struct BoundShortcut {
    QString session;
    QString id;
    QString trigger;
    QString description;
};

inline QDBusMessage callBackend(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.impl.portal.desktop.kapturixtest", "/org/kapturix/test",
        "org.kapturix.test.GlobalShortcuts", method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

inline std::vector<BoundShortcut> boundShortcuts() {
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

inline std::set<QString> sessionsOf(const std::vector<BoundShortcut>& shortcuts) {
    std::set<QString> sessions;
    for (const BoundShortcut& s : shortcuts)
        sessions.insert(s.session);
    return sessions;
}

/// The layout's size at the highest output scale: the size of the portal's picture.
inline QSize desktopDevicePixels() {
    QRect layout;
    double scale = 0;
    for (const QJsonValue& value : swayQuery("get_outputs").array()) {
        const QJsonObject output = value.toObject();
        layout |= rectOf(output.value("rect"));
        scale = std::max(scale, output.value("scale").toDouble());
    }
    return {int(std::lround(layout.width() * scale)), int(std::lround(layout.height() * scale))};
}

/// A pointer on the headless seat, which has none of its own: a virtual pointer device while this
/// lives, moved in the layout's coordinates.
class SwayPointer {
public:
    SwayPointer() {
        device_.start(KAPTURIX_VIRTUAL_POINTER, {});
        ready_ = device_.waitForStarted() && answer() == "ready" && waitUntil([] {
                     const QJsonArray seats = swayQuery("get_seats").array();
                     return !seats.isEmpty() &&
                            (seats.first().toObject().value("capabilities").toInt() & 1) != 0;
                 });
        for (const QJsonValue& output : swayQuery("get_outputs").array())
            layout_ |= rectOf(output.toObject().value("rect"));
    }
    ~SwayPointer() {
        device_.closeWriteChannel();
        if (!device_.waitForFinished(5000))
            device_.kill();
        device_.waitForFinished();
    }
    SwayPointer(const SwayPointer&) = delete;
    SwayPointer& operator=(const SwayPointer&) = delete;

    /// True once sway's seat has the pointer.
    bool ready() const { return ready_; }
    QString error() { return QString::fromLocal8Bit(device_.readAllStandardError()); }

    bool moveTo(QPoint at) {
        return tell(QString("move %1 %2 %3 %4")
                        .arg(at.x() - layout_.x())
                        .arg(at.y() - layout_.y())
                        .arg(layout_.width())
                        .arg(layout_.height()));
    }

    /// Presses the left button at `from`, moves in a few steps to `to` and lets go there.
    bool drag(QPoint from, QPoint to) {
        bool ok = moveTo(from) && tell("press");
        for (int step = 1; step <= 4 && ok; ++step)
            ok = moveTo(from + (to - from) * step / 4);
        return ok && tell("release");
    }

private:
    QByteArray answer() {
        if (!device_.canReadLine() && !device_.waitForReadyRead(10000))
            return {};
        return device_.readLine().trimmed();
    }
    bool tell(const QString& command) {
        device_.write((command + "\n").toUtf8());
        return answer() == "ok";
    }

    QProcess device_;
    QRect layout_;
    bool ready_ = false;
};

/// A keyboard on the headless seat, which has one only while some wtype runs: a window that gets
/// the keyboard with a key misses that key. One wtype waits while this lives; keys are typed by
/// others.
class SwayKeyboard {
public:
    SwayKeyboard() {
        device_.start("wtype", {"-s", "3600000"});
        ready_ = device_.waitForStarted() && waitUntil([] {
                     const QJsonArray seats = swayQuery("get_seats").array();
                     return !seats.isEmpty() &&
                            (seats.first().toObject().value("capabilities").toInt() & 2) != 0;
                 });
    }
    ~SwayKeyboard() {
        device_.kill();
        device_.waitForFinished();
    }
    SwayKeyboard(const SwayKeyboard&) = delete;
    SwayKeyboard& operator=(const SwayKeyboard&) = delete;

    bool ready() const { return ready_; }

private:
    QProcess device_;
    bool ready_ = false;
};

/// A window whose every pixel differs from its neighbours, so that a picture cut one pixel off
/// shows it: red runs along x, green along y, blue with both.
class GradientWindow : public QWidget {
public:
    explicit GradientWindow(const QString& title) { setWindowTitle(title); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QImage image(size() * devicePixelRatioF(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb(x % 251, y % 241, (x / 3 + y / 5) % 256);
        }
        image.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(0, 0, image);
    }
};

/// A window of sway's tree with the output it lies on.
struct PlacedWindow {
    QString output;
    QJsonObject node;
};

inline std::vector<PlacedWindow> swayWindowsTitled(const QString& title) {
    std::vector<PlacedWindow> found;
    const std::function<void(const QJsonObject&, const QString&)> visit =
        [&](const QJsonObject& node, QString output) {
            if (node.value("type").toString() == "output")
                output = node.value("name").toString();
            if (node.value("name").toString() == title && node.contains("pid"))
                found.push_back({output, node});
            for (const char* children : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(children).toArray())
                    visit(child.toObject(), output);
        };
    visit(swayQuery("get_tree").object(), {});
    return found;
}

/// A resident process with its own home, settings and trace on the Wayland desktop.
class WaylandResident : public ResidentFixture {
protected:
    void SetUp() override {
        waylandApplication();
        ResidentFixture::SetUp();
    }

    void TearDown() override {
        ResidentFixture::TearDown();
        if (panel_)
            panel_->stop();
    }

    void start() {
        sessionsBefore_ = sessionsOf(boundShortcuts());
        startResident(KAPTURIX_BINARY, 20s);
    }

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

    /// The shortcut id that the running resident has bound to `trigger`, once it has; empty
    /// when it does not within the wait.
    QString shortcutOf(const QString& trigger) const {
        QString id;
        waitUntil([&] {
            for (const BoundShortcut& s : newShortcuts(sessionsBefore_))
                if (s.trigger == trigger)
                    id = s.id;
            return !id.isEmpty();
        });
        return id;
    }

    /// Whether the running resident holds a shortcut with `trigger` at the backend now.
    bool holds(const QString& trigger) const {
        const std::vector<BoundShortcut> shortcuts = newShortcuts(sessionsBefore_);
        return std::any_of(shortcuts.begin(), shortcuts.end(),
                           [&](const BoundShortcut& s) { return s.trigger == trigger; });
    }

    /// Presses and releases the shortcut `id` at the test backend, as the desktop does when its
    /// trigger is pressed; the number of sessions it reached (those of residents that have ended
    /// may linger at the backend for a while).
    static uint press(const QString& id) {
        const QDBusMessage reply = callBackend("Press", {id});
        callBackend("Release", {id});
        return reply.arguments().value(0).toUInt();
    }

    /// The bus name of the resident's item among waybar's, once it has registered there
    /// (items are named by their connection: ":1.16/StatusNotifierItem"); empty otherwise.
    std::string trayService() const {
        std::string service;
        waitUntil([&] {
            for (const QString& item : registeredItems()) {
                const QString name = item.section('/', 0, 0);
                const QDBusReply<uint> pid =
                    QDBusConnection::sessionBus().interface()->servicePid(name);
                if (pid.isValid() && pid.value() == uint(resident_->pid()))
                    service = name.toStdString();
            }
            return !service.empty();
        });
        return service;
    }

    static QStringList registeredItems() {
        QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher",
                                                          "/StatusNotifierWatcher",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierWatcher") << QString("RegisteredStatusNotifierItems");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    }

    /// Runs the panel's menu client on the icon's menu (see tests/desktop/dbusmenu-click.py).
    static CommandResult trayMenu(const std::string& service, const std::string& what,
                                  const std::string& label) {
        return runCommand(
            {"/usr/bin/python3", KAPTURIX_DBUSMENU_CLICK, service, "item", what, label});
    }

    /// Clicks `label` in the icon's menu, as waybar does.
    void clickTrayMenu(const std::string& label) {
        const std::string service = trayService();
        ASSERT_FALSE(service.empty()) << "the icon is not among waybar's items";
        const CommandResult click = trayMenu(service, "click", label);
        ASSERT_EQ(click.exitCode, 0) << "clicking " << label << ": " << click.err;
    }

    /// Waits until the checkable item `label` shows `checked`: the resident has then run its
    /// handler, which runs as its check mark changes.
    bool waitForCheckMark(const std::string& label, bool checked) const {
        const std::string service = trayService();
        return waitUntil([&] {
            const CommandResult state = trayMenu(service, "state", label);
            return state.exitCode == 0 && state.out == (checked ? "1\n" : "0\n");
        });
    }

    /// Checks or unchecks " Anhalten" in the icon's menu and waits until the resident has
    /// acted on it.
    void setSuspended(bool suspended) {
        ASSERT_TRUE(waitForCheckMark(kSuspendItem, !suspended));
        clickTrayMenu(kSuspendItem);
        ASSERT_TRUE(waitForCheckMark(kSuspendItem, suspended)) << kSuspendItem;
    }

    /// Starts a global menu beside waybar, as Plasma has one: the dialog's menu bar is then
    /// offered over com.canonical.dbusmenu, where the test opens its menus. Call it before
    /// start().
    void startMenuPanel() {
        panel_ = std::make_unique<ChildProcess>();
        ASSERT_TRUE(
            panel_->start({"/usr/bin/python3", KAPTURIX_STATUS_NOTIFIER_WATCHER, "--menus-only"}));
        ASSERT_TRUE(waitUntil([&] { return panel_->standardOutput() == "ready\n"; }))
            << panel_->standardError();
    }

    /// Clicks the item that `labels` lead to in the shown dialog's menu bar on the panel.
    void clickDialogMenu(const std::vector<std::string>& labels) {
        // "window ID SERVICE PATH" for each menu bar; the last one is the shown dialog's.
        std::string service, path;
        ASSERT_TRUE(waitUntil([&] {
            std::istringstream lines(panel_->standardOutput());
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("window ", 0) == 0) {
                    std::istringstream fields(line);
                    std::string word, id;
                    fields >> word >> id >> service >> path;
                }
            return !path.empty();
        })) << "the dialog's menu bar is not offered";
        std::vector<std::string> argv = {"/usr/bin/python3", KAPTURIX_DBUSMENU_CLICK, service, path,
                                         "click"};
        argv.insert(argv.end(), labels.begin(), labels.end());
        const CommandResult click = runCommand(argv);
        ASSERT_EQ(click.exitCode, 0) << "clicking " << labels.back() << ": " << click.err;
    }

    /// Closes the window titled `title` as its close box does and waits until it has gone.
    static void closeWindow(const QString& title) {
        const QJsonObject window = swayWindowTitled(title);
        ASSERT_FALSE(window.isEmpty()) << "no window " << title.toStdString();
        swayCommand(QString("[con_id=%1] kill").arg(window.value("id").toInteger()));
        EXPECT_TRUE(waitUntil([&] { return swayWindowTitled(title).isEmpty(); }))
            << title.toStdString() << " stays";
    }

    std::set<QString> sessionsBefore_; ///< the backend's sessions before this start
    std::unique_ptr<ChildProcess> panel_;
};

/// grim's picture of the desktop once two in a row are the same.
inline QImage stillDesktop() {
    QImage previous;
    QImage now;
    waitUntil([&] {
        previous = std::exchange(now, grimPicture());
        return !now.isNull() && now == previous;
    });
    return now;
}

/// Shows `window` on `output`; false when sway does not put it there.
inline bool showOnOutput(QWidget& window, const QString& output) {
    window.show();
    const QString title = window.windowTitle();
    return waitUntil([&] { return !swayWindowsTitled(title).empty(); }) &&
           swayCommand(QString("[title=\"%1\"] move container to output %2").arg(title, output)) &&
           waitUntil([&] {
               const std::vector<PlacedWindow> placed = swayWindowsTitled(title);
               return placed.size() == 1 && placed.front().output == output;
           });
}

} // namespace kapturix::test
