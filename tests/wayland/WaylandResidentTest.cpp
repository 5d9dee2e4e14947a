// The resident program on the headless Wayland desktop: its start, the portal's shortcuts and
// every key function, the capture cycle with the portal's picture (and its refusal), the command
// line bound in sway, the tray on waybar and its menu, the capture sound, printing.
#include "tests/wayland/WaylandResident.h"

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

#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(cyclesSince(from).size(), 1u);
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
    ASSERT_TRUE(waitForTrace("tray shown", 0, 15s)); // the desktop holds still from here on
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
            if (waitForTrace("cycle desktop", mark, 1s))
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
            if (waitForTrace(seen, mark, 500ms))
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
                return waitForTrace("cycle window", from, 1s);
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
                return waitForTrace("cycle desktop", from, 1s);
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
    // A text on the clipboard first, so that the wait below sees this cycle's copy arrive.
    ASSERT_TRUE(QProcess::startDetached("wl-copy", {"before the capture"}));
    ASSERT_TRUE(waitUntil([&] { return !offeredTypes().contains("image/png"); }));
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

    EXPECT_FALSE(trayService().empty())
        << "the icon is not among waybar's items: " << registeredItems().join(' ').toStdString();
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

/// What a press of one combination does under one key function.
struct KeyFunctionCase {
    const char* name;
    int32_t function;    ///< `Hotkeyfunction`
    bool direct;         ///< " Kein Dialog"
    const char* trigger; ///< the combination pressed, as the backend holds it
    const char* cycle;   ///< the cycle the trace shows
    bool saves;          ///< a picture file of the capture is written at once
    bool prints;         ///< one job is printed at once, no dialog shown
};

void PrintTo(const KeyFunctionCase& c, std::ostream* out) {
    *out << c.name;
}

class WaylandResidentKeyFunctions : public WaylandResident,
                                    public ::testing::WithParamInterface<KeyFunctionCase> {};

TEST_P(WaylandResidentKeyFunctions, APressRunsTheCycleOfTheKeyFunctionWithItsSound) {
    const KeyFunctionCase& c = GetParam();
    ASSERT_FALSE(soundDir().empty()) << "the desktop has no sound sink";
    if (c.prints) {
        ASSERT_FALSE(pdfDir().empty()) << "the desktop has no printer";
    }
    const std::string pdf = pdfPathForTitle("Kapturix v4.00 Bild");
    std::remove(pdf.c_str());
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = c.function;
        o.Direct = c.direct;
        o.Printer = "Default Printer";
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
    });
    // The window the window key captures, focused as the user's window is.
    const QColor colour(30, 160, 90);
    ColourWindow window(colour, "Kapturix test window");
    ASSERT_TRUE(showAndWaitDrawn(window, colour));
    ASSERT_TRUE(swayCommand("[title=\"^Kapturix test window$\"] focus"));
    SoundCapture sound; // before the start: the resident inherits the sound's tag
    start();
    const QString id = shortcutOf(c.trigger);
    ASSERT_FALSE(id.isEmpty()) << c.trigger << " is not bound";

    const QRect windowRect = rectOf(swayWindowTitled(window.windowTitle()).value("rect"));
    const size_t from = trace().size();
    ASSERT_GE(press(id), 1u);
    EXPECT_TRUE(waitForTrace(c.cycle, from));
    if (c.prints) {
        EXPECT_TRUE(waitForPdf(pdf)) << "no job printed";
    }
    if (c.direct) {
        // The cycle ends with the dialog's destruction, whose arming of the keys names them
        // in the tooltip again.
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<std::string> lines = trace();
            const auto cycle = std::find(lines.begin() + long(from), lines.end(), c.cycle);
            return std::any_of(cycle, lines.end(),
                               [](const std::string& l) { return l.rfind("tooltip ", 0) == 0; });
        })) << "the cycle does not end";
        EXPECT_FALSE(dialogShown()) << "a dialog without the dialog";
    } else {
        ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the shortcut";
        EXPECT_TRUE(waitForTrace("preview drawn", from));
    }
    if (c.saves) {
        // The file appears under its name once it is complete.
        QStringList saved;
        ASSERT_TRUE(waitUntil([&] {
            return !(saved = QDir(folder).entryList({"*.bmp"}, QDir::Files)).isEmpty();
        })) << "the key function saves no picture";
        EXPECT_EQ(saved.size(), 1);
        const QImage picture(folder + "/" + saved.front());
        const bool ofWindow = std::string(c.cycle) == "cycle window";
        // The portal's picture shows the layout at the highest scale: 2 here.
        const QSize expected = ofWindow ? windowRect.size() * 2 : desktopDevicePixels();
        EXPECT_EQ(picture.size(), expected)
            << (ofWindow ? "not the window " : "not the desktop ") << expected.width() << "x"
            << expected.height() << ", but " << picture.width() << "x" << picture.height();
    } else {
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }
    if (!c.direct)
        closeDialog();
    EXPECT_EQ(cyclesSince(from), std::vector<std::string>{c.cycle});
    const std::vector<std::string> plays = sound.plays(22050, 1, 8);
    ASSERT_EQ(plays.size(), 1u) << "the capture sound plays once per cycle";
    EXPECT_EQ(plays.front().size(), 4578u);
}

// The rectangle functions 4 and 5 cut a selection, which the Wayland selection tests cover.
INSTANTIATE_TEST_SUITE_P(
    Functions, WaylandResidentKeyFunctions,
    ::testing::Values(
        KeyFunctionCase{"F0Desktop", 0, false, "Print", "cycle desktop", false, false},
        KeyFunctionCase{"F0AltWindow", 0, false, "ALT+Print", "cycle window", false, false},
        KeyFunctionCase{"F1Window", 1, false, "Print", "cycle window", false, false},
        KeyFunctionCase{"F1AltDesktop", 1, false, "ALT+Print", "cycle desktop", false, false},
        KeyFunctionCase{"F2DesktopSaved", 2, false, "Print", "cycle desktop", true, false},
        KeyFunctionCase{"F3WindowSaved", 3, false, "Print", "cycle window", true, false},
        KeyFunctionCase{"F0PrintedAtOnce", 0, true, "Print", "cycle desktop", false, true},
        KeyFunctionCase{"F1WindowPrintedAtOnce", 1, true, "Print", "cycle window", false, true},
        KeyFunctionCase{"F2AltWindowSavedAtOnce", 2, true, "ALT+Print", "cycle window", true,
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaylandResident, CaptureSoundOffPlaysNothing) {
    storeSettings([](SetupOptions& o) { o.Sound = false; });
    SoundCapture sound;
    start();
    const size_t from = trace().size();
    ASSERT_GE(press(shortcutOf("Print")), 1u);
    ASSERT_TRUE(waitUntil(dialogShown));
    closeDialog();
    EXPECT_EQ(cyclesSince(from), std::vector<std::string>{"cycle desktop"});
    EXPECT_TRUE(sound.plays(22050, 1, 8).empty());
}

TEST_F(WaylandResident, AnhaltenFromWaybarsMenuIgnoresPressesAndReleasesPrintUntilLifted) {
    const struct {
        const char* name;
        int32_t hotkey;
        const char* trigger;
        bool keptWhileSuspended; // only Print is given back to the desktop
    } cases[] = {{"Druck", 44, "Print", false}, {"Strg+F12", 123, "CTRL+F12", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeSettings([&](SetupOptions& o) { o.Hotkey = c.hotkey; });
        start();
        const QString id = shortcutOf(c.trigger);
        ASSERT_FALSE(id.isEmpty());
        setSuspended(true);
        if (c.keptWhileSuspended) {
            EXPECT_TRUE(holds(c.trigger));
            const size_t from = trace().size();
            ASSERT_GE(press(id), 1u);
            EXPECT_TRUE(waitForTrace("press ignored", from)) << "the press did not come";
        } else {
            EXPECT_TRUE(waitUntil([&] { return !holds(c.trigger); }))
                << c.trigger << " stays bound while suspended";
        }
        const size_t from = trace().size();
        setSuspended(false);
        ASSERT_TRUE(waitUntil([&] { return holds(c.trigger); })) << "not bound again";
        ASSERT_GE(press(id), 1u);
        ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after lifting Anhalten";
        closeDialog();
        EXPECT_EQ(cyclesSince(from), std::vector<std::string>{"cycle desktop"});
        resident_->stop();
    }
}

TEST_F(WaylandResident, OnWaybarActivateOpensTheDialogAndTheMenusItemsWork) {
    storeSettings([](SetupOptions& o) { o.Confirm = true; }); // ends without a question
    start();
    const std::string service = trayService();
    ASSERT_FALSE(service.empty()) << "the icon is not among waybar's items";
    const auto expectTrayCycle = [&](const std::function<void()>& open) {
        const size_t from = trace().size();
        open();
        EXPECT_TRUE(waitForTrace("cycle desktop tray", from));
        ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog";
        closeDialog();
    };
    // waybar's primary click on the item, then the menu's open command.
    expectTrayCycle([&] {
        EXPECT_EQ(runCommand({"dbus-send", "--session", "--type=method_call", "--dest=" + service,
                              "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                              "int32:640", "int32:10"})
                      .exitCode,
                  0);
    });
    expectTrayCycle([&] { clickTrayMenu(" \u00d6ffnen ..."); });

    clickTrayMenu(" &Kein Dialog");
    EXPECT_TRUE(waitForCheckMark(" &Kein Dialog", true));
    const std::string settings = env_.configHome() + "/kapturix/user.reg";
    EXPECT_TRUE(waitUntil([&] {
        return readFile(settings).value_or("").find("\"Direct\"=dword:00000001") !=
               std::string::npos;
    })) << "not saved";

    clickTrayMenu(" \u00dcber");
    ASSERT_TRUE(waitUntil([] { return !swayWindowTitled(kAboutTitle).isEmpty(); }))
        << "no about box";
    closeWindow(kAboutTitle);

    clickTrayMenu(" Beenden");
    EXPECT_EQ(resident_->waitForExit(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(waitUntil([&] {
        const QStringList items = registeredItems();
        return std::none_of(items.begin(), items.end(), [&](const QString& item) {
            return item.startsWith(QString::fromStdString(service) + "/");
        });
    })) << "the icon stays on waybar";
}

TEST_F(WaylandResident, TheKeyQueryOfTheDialogRebindsTheShortcutsAtTheDesktop) {
    startMenuPanel();
    start();
    ASSERT_GE(press(shortcutOf("Print")), 1u);
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the shortcut";
    // Its last item, whose label shows the custom key, opens the query.
    clickDialogMenu({"Optionen", " Definition der Drucktaste ...", "#-1"});
    const auto focused = [](const QString& title) {
        return [title] { return swayFocusedNode().value("name").toString() == title; };
    };
    ASSERT_TRUE(waitUntil(focused(kQueryTitle))) << "the key query does not take the keyboard";
    runTool("wtype", {"q"});
    ASSERT_TRUE(waitUntil(focused(kMessageBoxTitle))) << "no notice of the new key";
    runTool("wtype", {"-k", "Return"}); // the notice's OK
    ASSERT_TRUE(waitUntil([] { return swayWindowTitled(kQueryTitle).isEmpty(); }));
    closeDialog();

    // The desktop holds the new key, with Alt for the window, and Print no longer.
    EXPECT_TRUE(waitUntil([&] { return holds("CTRL+q") && holds("CTRL+ALT+q"); }))
        << "the new key does not reach the desktop";
    EXPECT_FALSE(holds("Print"));
    EXPECT_TRUE(traceHas("tooltip Kapturix\u00ae v4.00 ** Strg+81 ** "));
    const size_t from = trace().size();
    ASSERT_GE(press(shortcutOf("CTRL+q")), 1u);
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the new key";
    closeDialog();
    EXPECT_EQ(cyclesSince(from), std::vector<std::string>{"cycle desktop"});
}

TEST_F(WaylandResident, TheExternalEditorGetsTheCapturedPictureThroughTheDesktopsOpener) {
    // The desktop's program for bitmaps, registered in the user's folders, keeps a copy of the
    // file it is given.
    const std::string opened = env_.root() + "/opened.txt";
    const std::string copy = env_.root() + "/copy.bmp";
    const std::string handler = env_.root() + "/record-bitmap";
    ASSERT_TRUE(writeFile(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened +
                                       "'\ncp \"$1\" '" + copy + "'\n"));
    ASSERT_EQ(chmod(handler.c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(env_.dataHome() + "/applications/record-bitmap.desktop",
                          "[Desktop Entry]\nType=Application\nName=Record bitmap\nExec=" + handler +
                              " %f\nMimeType=image/bmp;\n"));
    ASSERT_TRUE(writeFile(env_.configHome() + "/mimeapps.list",
                          "[Default Applications]\nimage/bmp=record-bitmap.desktop\n"));
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 2; // the capture is also saved, to compare the editor's copy with
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
    });
    startMenuPanel();
    start();
    ASSERT_GE(press(shortcutOf("Print")), 1u);
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the shortcut";
    clickDialogMenu({"Datei", " Bild bearbeiten"});
    ASSERT_TRUE(waitUntil([&] { return readFile(copy).has_value(); }, 15000))
        << "the editor was not started: " << readFile(opened).value_or("");
    EXPECT_NE(readFile(opened).value_or("").find("/kapturix/~MyBitmap.Bmp\n"), std::string::npos)
        << readFile(opened).value_or("");
    const QStringList saved = QDir(folder).entryList({"*.bmp"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    const QImage edited(QString::fromStdString(copy));
    EXPECT_EQ(edited.size(), desktopDevicePixels());
    EXPECT_TRUE(edited == QImage(folder + "/" + saved.front()))
        << "the editor does not get the picture the dialog shows";
    closeDialog();
}

TEST_F(WaylandResident, APictureFileLoadsIntoTheDialogAndIsSavedAgainThroughItsFileDialogs) {
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage pattern(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) % 256));
    ASSERT_TRUE(pattern.save(folder + "/Muster.bmp", "BMP"));
    startMenuPanel();
    start();
    ASSERT_GE(press(shortcutOf("Print")), 1u);
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the shortcut";

    // Each file dialog takes the keyboard with its name field selected: the name is typed
    // over it and Return pressed, again while a completion list takes the first one.
    const auto chooseFile = [&](const QString& title, const QString& path) {
        ASSERT_TRUE(waitUntil([&] { return swayFocusedNode().value("name").toString() == title; }))
            << title.toStdString() << " does not take the keyboard";
        runTool("wtype", {path});
        for (int attempt = 0; attempt < 3 && !swayWindowTitled(title).isEmpty(); ++attempt) {
            runTool("wtype", {"-k", "Return"});
            waitUntil([&] { return swayWindowTitled(title).isEmpty(); }, 2000);
        }
        ASSERT_TRUE(swayWindowTitled(title).isEmpty()) << title.toStdString() << " stays";
    };
    clickDialogMenu({"Datei", " Bild laden"});
    chooseFile("Bild laden", folder + "/Muster.bmp");
    clickDialogMenu({"Datei", " Bild speichern als ..."});
    chooseFile("Bild speichern als ...", folder + "/Kopie.bmp");
    QImage saved;
    EXPECT_TRUE(waitUntil([&] { return saved.load(folder + "/Kopie.bmp"); }))
        << "the loaded picture was not saved";
    EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB32) == pattern)
        << "not the loaded picture: " << saved.width() << "x" << saved.height();
    closeDialog();
}

/// Makes the Screenshot backend's file unwritable for the object's life: the backend then
/// fails to write its picture and the portal answers 2, as for any failed screenshot.
class UnwritablePortalPicture {
public:
    UnwritablePortalPicture() {
        if (access(kPortalPicture, F_OK) != 0)
            writeFile(kPortalPicture, "");
        made_ = chmod(kPortalPicture, 0444) == 0;
    }
    ~UnwritablePortalPicture() { restore(); }
    bool made() const { return made_; }
    void restore() {
        if (made_)
            std::remove(kPortalPicture);
        made_ = false;
    }

private:
    bool made_ = false;
};

TEST_F(WaylandResident, ARefusedScreenshotShowsTheErrorBoxAndTheNextCaptureWorks) {
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 2; // saves the capture: the failed one saves nothing
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
    });
    start();
    const QString id = shortcutOf("Print");
    ASSERT_FALSE(id.isEmpty());
    {
        UnwritablePortalPicture refusing;
        ASSERT_TRUE(refusing.made()) << "cannot make " << kPortalPicture << " unwritable";
        const size_t from = trace().size();
        ASSERT_GE(press(id), 1u);
        EXPECT_TRUE(waitForTrace("cycle desktop", from));
        ASSERT_TRUE(waitUntil([] { return !swayWindowTitled(kMessageBoxTitle).isEmpty(); }))
            << "no error box";
        EXPECT_FALSE(dialogShown()) << "the dialog shows before the error box is closed";
        closeWindow(kMessageBoxTitle);
        // The cycle goes on with an empty picture, as after any failed capture.
        ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the error box";
        closeDialog();
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "a failed capture saved";
    }
    ASSERT_TRUE(resident_->running()) << resident_->standardError();

    // The portal writes again: the next press, once the closed dialog has bound Print again,
    // captures and saves the desktop.
    ASSERT_TRUE(waitUntil([&] { return holds("Print"); }));
    const size_t from = trace().size();
    ASSERT_GE(press(id), 1u);
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the portal is back";
    EXPECT_TRUE(waitForTrace("preview drawn", from));
    EXPECT_TRUE(swayWindowTitled(kMessageBoxTitle).isEmpty());
    QStringList saved;
    ASSERT_TRUE(waitUntil([&] {
        return !(saved = QDir(folder).entryList({"*.bmp"}, QDir::Files)).isEmpty();
    })) << "nothing saved after the portal is back";
    EXPECT_EQ(QImage(folder + "/" + saved.front()).size(), desktopDevicePixels());
    closeDialog();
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
