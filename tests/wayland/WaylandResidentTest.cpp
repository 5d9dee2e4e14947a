// The resident program on the headless Wayland desktop: its start, the portal's shortcuts, the
// capture cycle with the portal's picture, the command line bound in sway, the tray on waybar.
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"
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
#include <QPainter>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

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

std::vector<PlacedWindow> swayWindowsTitled(const QString& title) {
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
class WaylandResident : public ::testing::Test {
protected:
    void SetUp() override {
        waylandApplication();
        tracePath_ = env_.root() + "/trace.txt";
        setenv("KAPTURIX_TRACE_FILE", tracePath_.c_str(), 1);
    }

    void TearDown() override {
        if (resident_)
            resident_->stop();
        unsetenv("KAPTURIX_TRACE_FILE");
    }

    void storeSettings(const std::function<void(SetupOptions&)>& change) {
        platform::RegistryFile store(platform::RegistryFile::defaultPath());
        platform::ScopedService<platform::SettingsStore> installed(store);
        setupOptions() = defaultSetupOptions();
        change(setupOptions());
        SaveSetupOptions();
    }

    void start() {
        const size_t from = trace().size();
        resident_ = std::make_unique<ChildProcess>();
        ASSERT_TRUE(resident_->start({KAPTURIX_BINARY}));
        ASSERT_TRUE(waitForTrace("ready", from, 20000)) << resident_->standardError();
    }

    std::vector<std::string> trace() const {
        std::vector<std::string> lines;
        std::istringstream text(readFile(tracePath_).value_or(""));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    bool traceHas(const std::string& line, size_t from = 0) const {
        const std::vector<std::string> lines = trace();
        return std::find(lines.begin() + std::min(from, lines.size()), lines.end(), line) !=
               lines.end();
    }

    bool waitForTrace(const std::string& line, size_t from, int timeoutMs = 10000) {
        return waitUntil([&] { return traceHas(line, from); }, timeoutMs);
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

    TestEnvironment env_;
    std::string tracePath_;
    std::unique_ptr<ChildProcess> resident_;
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
        platform::RegistryFile store(platform::RegistryFile::defaultPath());
        platform::ScopedService<platform::SettingsStore> installed(store);
        LoadSetupOptions();
        EXPECT_EQ(setupOptions().PositionX, 123);
        EXPECT_EQ(setupOptions().PositionY, 45);
    }
    const std::vector<std::string> lines = trace();
    EXPECT_EQ(std::count_if(lines.begin() + long(from), lines.end(),
                            [](const std::string& l) { return l.rfind("cycle ", 0) == 0; }),
              1);
}

/// grim's picture of the desktop once two in a row are the same.
QImage stillDesktop() {
    QImage previous;
    QImage now;
    waitUntil([&] {
        previous = std::exchange(now, grimPicture());
        return !now.isNull() && now == previous;
    });
    return now;
}

/// Shows `window` on `output`; false when sway does not put it there.
bool showOnOutput(QWidget& window, const QString& output) {
    window.show();
    const QString title = window.windowTitle();
    return waitUntil([&] { return !swayWindowsTitled(title).empty(); }) &&
           swayCommand(QString("[title=\"%1\"] move container to output %2").arg(title, output)) &&
           waitUntil([&] {
               const std::vector<PlacedWindow> placed = swayWindowsTitled(title);
               return placed.size() == 1 && placed.front().output == output;
           });
}

TEST_F(WaylandResident, ARectangleDraggedOnEitherOutputCutsThoseCapturedPixels) {
    SwayKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "no keyboard on sway's seat";
    SwayPointer pointer;
    ASSERT_TRUE(pointer.ready()) << "no pointer on sway's seat: " << pointer.error().toStdString();
    // The headless outputs draw the pointer into their pictures: it waits where no check looks,
    // on the bar at the bottom right, whenever a picture is taken.
    const QPoint parked(1900, 715);
    GradientWindow left("Verlauf links");
    GradientWindow right("Verlauf rechts");
    ASSERT_TRUE(showOnOutput(left, "HEADLESS-1"));
    ASSERT_TRUE(showOnOutput(right, "HEADLESS-2"));

    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 5; // the key selects a rectangle and saves it at once
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
    });
    const std::set<QString> before = sessionsOf(boundShortcuts());
    start();
    // The rectangle functions bind the plain key alone.
    ASSERT_TRUE(waitUntil([&] { return newShortcuts(before).size() == 1; }));
    ASSERT_TRUE(pointer.moveTo(parked));
    ASSERT_TRUE(waitForTrace("tray shown", 0, 15000)); // the desktop holds still from here on
    const QImage desktop = stillDesktop();
    ASSERT_EQ(desktop.size(), desktopDevicePixels());
    QStringList outputs;
    for (const QJsonValue& output : swayQuery("get_outputs").array())
        outputs << output.toObject().value("name").toString();
    const auto selectionShown = [&] {
        // One full-screen window on every output, each covering it.
        std::vector<PlacedWindow> windows = swayWindowsTitled("Kapturix Rechteck");
        QStringList covered;
        for (const PlacedWindow& w : windows)
            if (w.node.value("fullscreen_mode").toInt() == 1 && w.node.value("visible").toBool())
                covered << w.output;
        covered.sort();
        return covered == outputs;
    };
    const auto selectionGone = [] { return swayWindowsTitled("Kapturix Rechteck").empty(); };
    const auto selectionWindows = [] {
        std::string text;
        for (const PlacedWindow& w : swayWindowsTitled("Kapturix Rechteck"))
            text += " on " + w.output.toStdString() + ": " +
                    QJsonDocument(w.node).toJson(QJsonDocument::Compact).left(400).toStdString();
        return text.empty() ? std::string(" none") : text;
    };

    struct Case {
        const char* name;
        QPoint from, to; // sway's layout: the second output begins at x = 640
        QRect captured;  // the layout at scale 2
    };
    const Case cases[] = {
        {"the second output, at scale 1.5", {800, 150}, {1100, 450}, {1600, 300, 600, 600}},
        {"the first output, at scale 2, dragged up and left",
         {500, 350},
         {101, 53},
         {202, 106, 798, 594}},
    };
    // The resident ignores a press while it is still ending the last cycle: the key is pressed
    // again until a cycle begins.
    const auto pressUntilCycle = [&] {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const size_t mark = trace().size();
            callBackend("Press", {QString("hotkey2")});
            callBackend("Release", {QString("hotkey2")});
            if (waitForTrace("cycle desktop", mark, 1000))
                return true;
        }
        return false;
    };
    // sway lays a new window out in its own time and reports pointer positions against the old
    // layout until then: the pointer moves until the selection sees it where it is.
    const auto hoverOverSelection = [&](QPoint at) {
        const std::string seen =
            "selection pointer " + std::to_string(at.x() * 2) + "," + std::to_string(at.y() * 2);
        for (int attempt = 0; attempt < 20; ++attempt) {
            const size_t mark = trace().size();
            if (!pointer.moveTo(at + QPoint(1, 1)) || !pointer.moveTo(at))
                return false;
            if (waitForTrace(seen, mark, 500))
                return true;
        }
        return false;
    };
    int savedBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pointer.moveTo(parked));
        ASSERT_TRUE(pressUntilCycle());
        ASSERT_TRUE(waitUntil(selectionShown))
            << "no selection window on every output; windows:" << selectionWindows()
            << "\nthe resident says: " << resident_->standardError()
            << "\ntrace: " << readFile(tracePath_).value_or("");
        // The frozen picture fills the first output as the desktop showed it when it was taken
        // (the first time, the reference picture; later the saved pictures' notices come and go).
        QImage shown;
        if (&c == &cases[0])
            EXPECT_TRUE(waitUntil([&] {
                shown = grimPicture("HEADLESS-1").convertToFormat(QImage::Format_RGB32);
                return shown == desktop.copy(0, 0, 1280, 800).convertToFormat(QImage::Format_RGB32);
            })) << "the first output does not show the frozen desktop";
        EXPECT_TRUE(traceHas("selection shown HEADLESS-1 0,0,1280,800 HEADLESS-2 1280,0,3840,1440"))
            << "each output's window shows another part than its output's";
        ASSERT_TRUE(hoverOverSelection(c.from))
            << "the selection does not see the pointer: " << readFile(tracePath_).value_or("");
        ASSERT_TRUE(pointer.drag(c.from, c.to));
        EXPECT_TRUE(waitUntil(selectionGone));
        QStringList saved;
        QImage cut;
        ASSERT_TRUE(waitUntil([&] {
            saved = QDir(folder).entryList({"*.bmp"}, QDir::Files, QDir::Name);
            return saved.size() == savedBefore + 1 && cut.load(folder + "/" + saved.back());
        })) << "no picture saved; trace: "
            << readFile(tracePath_).value_or("")
            << " files: " << QDir(folder).entryList().join(' ').toStdString();
        savedBefore = int(saved.size());
        cut = cut.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(cut.size(), c.captured.size());
        const QImage expected = desktop.copy(c.captured).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x)
                ASSERT_EQ(cut.pixel(x, y), expected.pixel(x, y))
                    << "first difference at " << x << ", " << y << " of the cut";
        ASSERT_TRUE(waitUntil(dialogShown));
        closeDialog();
    }

    // Esc gives the selection up on every output.
    ASSERT_TRUE(pressUntilCycle());
    ASSERT_TRUE(waitUntil(selectionShown));
    runTool("wtype", {"-k", "Escape"});
    EXPECT_TRUE(waitUntil(selectionGone))
        << "Esc leaves the selection open; the focus: "
        << QJsonDocument(swayFocusedNode()).toJson(QJsonDocument::Compact).left(300).toStdString();
    ASSERT_TRUE(waitUntil(dialogShown));
    closeDialog();
}

TEST_F(WaylandResident,
       WithoutTheCompositorsWindowsTheActiveWindowKeyTakesTheDesktopAndSaysSoOnce) {
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 2; // Alt and the key save the active window at once
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
    });
    const std::set<QString> before = sessionsOf(boundShortcuts());
    {
        // A compositor other than sway: nothing tells the resident which window is active.
        ScopedVariable noSway("SWAYSOCK", std::nullopt);
        start();
    }
    ASSERT_TRUE(waitUntil([&] { return newShortcuts(before).size() == 2; }));
    const std::string notice =
        "notice Dieser Desktop erlaubt nur Aufnahmen | des ganzen Bildschirms.";
    const auto isNotice = [&](const std::string& l) { return l == notice; };
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        const size_t from = trace().size();
        // A press while the last cycle still ends is ignored: pressed until a cycle begins.
        ASSERT_TRUE(waitUntil(
            [&] {
                callBackend("Press", {QString("hotkey1")});
                callBackend("Release", {QString("hotkey1")});
                return waitForTrace("cycle window", from, 1000);
            },
            20000));
        ASSERT_TRUE(waitUntil(dialogShown));
        QStringList saved;
        ASSERT_TRUE(waitUntil([&] {
            saved = QDir(folder).entryList({"*.bmp"}, QDir::Files, QDir::Name);
            return saved.size() == cycle;
        }));
        EXPECT_EQ(QImage(folder + "/" + saved.back()).size(), desktopDevicePixels())
            << "not the whole desktop";
        if (cycle == 1)
            EXPECT_TRUE(waitUntil([&] { return countInTrace(isNotice) == 1; }))
                << "no notice that only whole-screen captures are possible";
        closeDialog();
    }
    EXPECT_EQ(countInTrace(isNotice), 1u) << "the notice is said once per run";
}

/// The picture `wl-paste` gets of MIME type `type`; a null image when it gets none.
QImage pastedPicture(const QString& type = "image/png") {
    QProcess paste;
    paste.start("wl-paste", {"--no-newline", "-t", type});
    if (!paste.waitForFinished(10000) || paste.exitCode() != 0)
        return {};
    return QImage::fromData(paste.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32);
}

/// The MIME types the clipboard offers now.
QStringList offeredTypes() {
    return QString::fromUtf8(runTool("wl-paste", {"--list-types"})).split('\n', Qt::SkipEmptyParts);
}

TEST_F(WaylandResident, TheClipboardGivesTheCaptureToOthersAndPastesTheirPictures) {
    SwayKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "no keyboard on sway's seat";
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 2; // the key saves the desktop at once, then the dialog shows it
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
        o.AutoCopy = true;
    });
    const std::set<QString> before = sessionsOf(boundShortcuts());
    start();
    ASSERT_TRUE(waitUntil([&] { return newShortcuts(before).size() == 2; }));
    const auto pressUntilCycle = [&] {
        const size_t from = trace().size();
        return waitUntil(
            [&] {
                callBackend("Press", {QString("hotkey2")});
                callBackend("Release", {QString("hotkey2")});
                return waitForTrace("cycle desktop", from, 1000);
            },
            20000);
    };

    // The automatic copy of the capture, also once the dialog has closed.
    ASSERT_TRUE(pressUntilCycle());
    ASSERT_TRUE(waitUntil(dialogShown));
    QStringList saved;
    ASSERT_TRUE(waitUntil([&] {
        saved = QDir(folder).entryList({"*.bmp"}, QDir::Files, QDir::Name);
        return saved.size() == 1;
    }));
    const QImage capture =
        QImage(folder + "/" + saved.front()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(capture.size(), desktopDevicePixels());
    EXPECT_TRUE(waitUntil([&] { return pastedPicture() == capture; }))
        << "wl-paste does not get the capture";
    closeDialog();
    EXPECT_EQ(pastedPicture(), capture) << "the copy went with the dialog";

    // Pictures other programs offer paste into the dialog; its copy gives them back.
    QImage offered(97, 61, QImage::Format_RGB32);
    for (int y = 0; y < offered.height(); ++y)
        for (int x = 0; x < offered.width(); ++x)
            offered.setPixel(x, y, qRgb(x * 2, y * 4, (x * y) % 256));
    ASSERT_TRUE(pressUntilCycle());
    ASSERT_TRUE(waitUntil(dialogShown));
    EXPECT_TRUE(waitUntil([&] { return pastedPicture().size() == capture.size(); }));
    for (const char* type : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(type);
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(offered.save(&buffer, QString(type).section('/', 1).toUpper().toLatin1()));
        // wl-copy in the foreground serves the picture until another program takes the
        // clipboard over.
        QProcess copy;
        copy.start("wl-copy", {"--foreground", "-t", type});
        copy.write(file);
        copy.closeWriteChannel();
        ASSERT_TRUE(waitUntil([&] { return pastedPicture(type) == offered; }))
            << "wl-copy does not offer the picture";
        ASSERT_EQ(offeredTypes(), QStringList{type});
        // The dialog has the keyboard: Ctrl+V pastes, Ctrl+C copies the pasted picture, which
        // takes the clipboard from wl-copy.
        runTool("wtype", {"-M", "ctrl", "-k", "v", "-m", "ctrl"});
        runTool("wtype", {"-M", "ctrl", "-k", "c", "-m", "ctrl"});
        EXPECT_TRUE(copy.waitForFinished(10000)) << "the dialog did not copy";
        EXPECT_EQ(pastedPicture(), offered) << "the dialog does not give back the pasted picture";
        copy.kill();
        copy.waitForFinished();
    }
    closeDialog();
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
    EXPECT_TRUE(waitForTrace("tray shown", 0, 15000));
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
    ASSERT_TRUE(waitForTrace("tray missing", 0, 15000));
    EXPECT_TRUE(waitForTrace("notice Kein Infobereich f\u00fcr das Kapturix-Symbol. | Aufnahme: "
                             "kapturix --capture | Beenden: kapturix --quit",
                             0, 20000)); // after the first notice has gone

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
