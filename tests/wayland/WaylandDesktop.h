// Helpers for tests on the headless Wayland desktop (scripts/headless-wayland-desktop): the
// application on Qt's wayland platform, sway's answers, grim's pictures and waiting for states.
#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

class QGuiApplication;

namespace kapturix::test {

/// The process's QApplication on the wayland platform. Fails the test (ADD_FAILURE and an
/// exit) when the Wayland desktop is not there: WAYLAND_DISPLAY and SWAYSOCK must be set.
QGuiApplication& waylandApplication();

/// Runs `program` with `arguments` and returns its standard output; fails the test and
/// returns nothing when it cannot run or exits non-zero.
QByteArray runTool(const QString& program, const QStringList& arguments, int timeoutMs = 10000);
/// swaymsg -t TYPE (get_tree, get_outputs) as JSON.
QJsonDocument swayQuery(const QString& type);
/// Runs a sway command (swaymsg CMD); true when sway accepted it.
bool swayCommand(const QString& command);
/// grim's PPM picture of the whole desktop (or of one output with `output`).
QImage grimPicture(const QString& output = {});

/// Polls `done` while Qt's events are processed, for at most `timeoutMs`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

/// The tree node (window) whose title is `title`; an empty object when there is none.
QJsonObject swayWindowTitled(const QString& title);
/// The node that has the focus; an empty object when there is none.
QJsonObject swayFocusedNode();
/// A rectangle of sway's JSON ({x, y, width, height}).
QRect rectOf(const QJsonValue& value);

/// Keeps the D-Bus signals it is connected to (QDBusConnection::connect(..., this,
/// SLOT(record(QDBusMessage)))).
class SignalRecorder : public QObject {
    Q_OBJECT

public:
    QList<QDBusMessage> messages;

public slots:
    void record(const QDBusMessage& message) { messages.append(message); }
};

/// A top-level window filled with one colour, titled so that sway's tree names it.
class ColourWindow : public QWidget {
public:
    ColourWindow(const QColor& colour, const QString& title);
};

/// Shows `window` and waits until sway maps it and grim sees its colour in the middle of its
/// content; false when that does not happen.
bool showAndWaitDrawn(ColourWindow& window, const QColor& colour);

/// A D-Bus session bus of its own, with the services of `servicesFolder` activatable (none when
/// empty), its activated services started with `environment`.
class PrivateBus {
public:
    explicit PrivateBus(
        const QString& servicesFolder = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QDBusConnection& bus() { return bus_; }
    /// The bus's address, for DBUS_SESSION_BUS_ADDRESS; empty when it did not start.
    const QString& address() const { return address_; }
    /// What the bus and the services it started have written to standard error so far.
    QString log() { return QString::fromLocal8Bit(daemon_.readAllStandardError()); }

private:
    // Below /tmp: a socket's path has room for about a hundred bytes only.
    QTemporaryDir folder_{QStringLiteral("/tmp/kapturix-bus-XXXXXX")};
    QProcess daemon_;
    QString address_;
    QDBusConnection bus_{QString()};
};

} // namespace kapturix::test
