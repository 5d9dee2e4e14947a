// Helpers for tests on the headless Wayland desktop (scripts/headless-wayland-desktop): the
// application on Qt's wayland platform, sway's answers, grim's pictures and waiting for states.
#include "tests/wayland/WaylandDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPalette>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kapturix::test {

// Drives the desktop by running its command-line tools and polling until their answers show the
// wanted state. swaymsg and grim both go through runTool, and their output becomes JSON or a
// picture. The window lookups search sway's tree, and showAndWaitDrawn joins both sources to
// compare a window's place with the pixels on the screen. waitUntil keeps Qt's events running
// between polls, so that the test's own windows can map and paint meanwhile. The application is
// created at the first call of waylandApplication, which must come before a window is built.
QGuiApplication& waylandApplication() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
            qEnvironmentVariableIsEmpty("SWAYSOCK")) {
            ADD_FAILURE() << "no Wayland desktop: WAYLAND_DISPLAY and SWAYSOCK must be set "
                             "(run under scripts/headless-wayland-desktop)";
            // ADD_FAILURE only records the failure and runs on; the exit keeps QApplication from
            // being built without a display.
            std::exit(1);
        }
        // Qt picks its platform while QApplication is constructed, so this has to be set before.
        qputenv("QT_QPA_PLATFORM", "wayland");
        // QApplication keeps using argc and argv after its constructor, so they are static and
        // outlive this lambda.
        static int argc = 1;
        static char name[] = "kapturix-wayland-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

QByteArray runTool(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started. The exit status and
    // code mean something only after it has finished, so they are tested last.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        // After a timeout the program still runs: it is killed and waited for before the QProcess
        // is destroyed.
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

QJsonDocument swayQuery(const QString& type) {
    return QJsonDocument::fromJson(runTool("swaymsg", {"-r", "-t", type}));
}

bool swayCommand(const QString& command) {
    const QJsonDocument answer = QJsonDocument::fromJson(runTool("swaymsg", {"-r", command}));
    // One string may hold several commands, and sway answers with one result for each; a single
    // refusal makes the whole call false.
    for (const QJsonValue& result : answer.array())
        if (!result.toObject().value("success").toBool())
            return false;
    // A failed run gives a null document, which the loop passes without finding a refusal; this
    // check turns it into false.
    return answer.isArray();
}

QImage grimPicture(const QString& output) {
    QStringList arguments{"-t", "ppm"};
    if (!output.isEmpty())
        arguments << "-o" << output;
    arguments << "-";
    QImage picture;
    picture.loadFromData(runTool("grim", arguments), "PPM");
    return picture;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. The
// clock is read only between calls, so a slow `done` can stretch the wait beyond the limit.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns early when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(20);
    }
    return true;
}

namespace {

// Searches depth first and returns the first match: the node itself, then its tiled children, then
// the floating ones. An empty object means no match.
QJsonObject findNode(const QJsonObject& node,
                     const std::function<bool(const QJsonObject&)>& match) {
    if (match(node))
        return node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(children).toArray()) {
            const QJsonObject found = findNode(child.toObject(), match);
            if (!found.isEmpty())
                return found;
        }
    return {};
}

} // namespace

QJsonObject swayWindowTitled(const QString& title) {
    return findNode(swayQuery("get_tree").object(), [&](const QJsonObject& node) {
        // Workspaces and containers have names too, but only a window's node has a pid.
        return node.value("name").toString() == title && node.contains("pid");
    });
}

QJsonObject swayFocusedNode() {
    // There is no pid check here, so on an empty workspace the result can be the workspace itself.
    return findNode(swayQuery("get_tree").object(),
                    [](const QJsonObject& node) { return node.value("focused").toBool(); });
}

QRect rectOf(const QJsonValue& value) {
    // Missing keys read as 0, so an absent rectangle comes out empty, which showAndWaitDrawn tests
    // for.
    const QJsonObject o = value.toObject();
    return {o.value("x").toInt(), o.value("y").toInt(), o.value("width").toInt(),
            o.value("height").toInt()};
}

ColourWindow::ColourWindow(const QColor& colour, const QString& title) {
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    setAutoFillBackground(true);
    setWindowTitle(title);
    resize(300, 200);
}

bool showAndWaitDrawn(ColourWindow& window, const QColor& colour) {
    window.show();
    return waitUntil([&] {
        const QJsonObject node = swayWindowTitled(window.windowTitle());
        if (node.isEmpty())
            return false;
        const QRect outer = rectOf(node.value("rect"));
        // window_rect is relative to the node's rect: with the node at 1280,0 and window_rect at
        // 2,2 the content starts at 1282,2 of the layout.
        const QRect content = rectOf(node.value("window_rect")).translated(outer.topLeft());
        if (content.isEmpty())
            return false;
        // grim's whole-desktop picture is the layout at the highest scale; the middle of the
        // content shows the colour once the window has drawn.
        double scale = 1;
        int left = INT_MAX, top = INT_MAX;
        for (const QJsonValue& output : swayQuery("get_outputs").array()) {
            scale = std::max(scale, output.toObject().value("scale").toDouble());
            left = std::min(left, rectOf(output.toObject().value("rect")).x());
            top = std::min(top, rectOf(output.toObject().value("rect")).y());
        }
        const QImage desktop = grimPicture();
        // The picture starts at the layout's top-left corner, which need not be 0,0. With outputs
        // from x -1280 and 0 and a highest scale of 2, a middle at x 100 becomes 1380 and is read
        // at pixel column 2760.
        const QPoint middle = content.center() - QPoint(left, top);
        return !desktop.isNull() &&
               desktop.pixelColor(int(middle.x() * scale), int(middle.y() * scale)) == colour;
    });
}

// Every early return leaves address_ empty, which is how a caller sees that there is no bus.
PrivateBus::PrivateBus(const QString& servicesFolder, const QProcessEnvironment& environment) {
    if (!folder_.isValid())
        return;
    QFile config(folder_.filePath("bus.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return;
    const QString services =
        servicesFolder.isEmpty() ? QString() : "<servicedir>" + servicesFolder + "</servicedir>";
    // Both placeholders are filled by one arg call, so a percent sign in the first path is not
    // taken for a placeholder.
    config.write(
        QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                       "<auth>EXTERNAL</auth>%2<policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
            .arg(folder_.filePath("bus"), services)
            .toUtf8());
    // The daemon reads the file by its name, so the text must be flushed to it before the start.
    config.close();
    daemon_.setProcessEnvironment(environment);
    // Without forking the daemon stays a direct child, which the destructor can terminate, and its
    // address arrives on the standard output polled below.
    daemon_.start("dbus-daemon",
                  {"--nofork", "--print-address=1", "--config-file=" + config.fileName()});
    // The address is printed once the bus takes connections.
    if (!daemon_.waitForStarted() || !waitUntil([&] { return daemon_.canReadLine(); })) {
        ADD_FAILURE() << "dbus-daemon did not start: "
                      << daemon_.readAllStandardError().toStdString() << " "
                      << daemon_.errorString().toStdString();
        return;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // The connection's name is shared by the whole process, so only one PrivateBus can live at a
    // time: a second would be handed the first one's connection.
    bus_ = QDBusConnection::connectToBus(address_, "kapturix-private-bus");
}

PrivateBus::~PrivateBus() {
    // Frees the connection's name for the next PrivateBus. The daemon is then stopped before the
    // members go, and the folder with its socket is removed after that.
    QDBusConnection::disconnectFromBus("kapturix-private-bus");
    daemon_.terminate();
    daemon_.waitForFinished();
}

} // namespace kapturix::test
