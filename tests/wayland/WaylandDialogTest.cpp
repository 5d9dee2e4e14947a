// The capture dialog of the resident on the headless Wayland desktop: its actual-size preview
// against the screen's device pixels, the rectangle key function that ends in it, and its key
// menu rebinding the desktop's shortcuts.
#include "tests/wayland/WaylandResident.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kapturix;
using namespace kapturix::test;

namespace {

/// The output `name` of sway's layout: its rectangle (logical pixels) and scale.
struct Output {
    QRect rect;
    double scale = 0;
};

Output outputNamed(const QString& name) {
    for (const QJsonValue& value : swayQuery("get_outputs").array()) {
        const QJsonObject output = value.toObject();
        if (output.value("name").toString() == name)
            return {rectOf(output.value("rect")), output.value("scale").toDouble()};
    }
    return {};
}

/// Where the top-left `block` of `picture` stands pixel for pixel in `screen` within `area`;
/// nothing when it stands nowhere there.
std::optional<QPoint> findBlock(const QImage& screen, const QRect& area, const QImage& picture,
                                QSize block) {
    const QRect inside = area.intersected(screen.rect());
    for (int top = inside.top(); top + block.height() <= inside.bottom() + 1; ++top)
        for (int left = inside.left(); left + block.width() <= inside.right() + 1; ++left) {
            bool same = true;
            for (int y = 0; y < block.height() && same; ++y) {
                const auto* on =
                    reinterpret_cast<const QRgb*>(screen.constScanLine(top + y)) + left;
                const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                same = std::equal(in, in + block.width(), on);
            }
            if (same)
                return QPoint(left, top);
        }
    return std::nullopt;
}

class WaylandDialog : public WaylandResident {
protected:
    /// Moves the shown dialog to `output` and waits until sway has it there.
    static bool moveDialogTo(const QString& output) {
        return swayCommand(
                   QString("[title=\"FreeWare\"] move container to output %1").arg(output)) &&
               waitUntil([&] {
                   const std::vector<PlacedWindow> placed = swayWindowsTitled(kDialogTitle);
                   return placed.size() == 1 && placed.front().output == output;
               });
    }

    /// Where grim's picture of `output` shows the top-left corner of `captured` one pixel per
    /// device pixel inside the dialog, once it does; nothing when it does not within the wait.
    static std::optional<QPoint> previewOrigin(const QString& output, const QImage& captured) {
        const Output placed = outputNamed(output);
        const QSize block(std::min(240, captured.width()), std::min(160, captured.height()));
        const QImage corner = captured.copy(QRect(QPoint(0, 0), block));
        std::optional<QPoint> origin;
        waitUntil([&] {
            const QRect dialog = rectOf(swayWindowTitled(kDialogTitle).value("rect"));
            const QRect onOutput = dialog.translated(-placed.rect.topLeft());
            const QRect devicePixels(int(std::floor(onOutput.x() * placed.scale)),
                                     int(std::floor(onOutput.y() * placed.scale)),
                                     int(std::ceil(onOutput.width() * placed.scale)),
                                     int(std::ceil(onOutput.height() * placed.scale)));
            const QImage screen = grimPicture(output).convertToFormat(QImage::Format_RGB32);
            origin = findBlock(screen, devicePixels, corner, block);
            return origin.has_value();
        });
        return origin;
    }
};

TEST_F(WaylandDialog, TheActualSizePreviewShowsOneCapturedPixelPerDevicePixelAtScaleTwo) {
    // A picture whose every pixel differs from its neighbours in its top-left corner.
    GradientWindow gradient("Verlauf");
    ASSERT_TRUE(showOnOutput(gradient, "HEADLESS-1"));
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 2; // the desktop saved at once and shown in the dialog
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
    });
    start();
    const size_t from = trace().size();
    ASSERT_GE(press(shortcutOf("Print")), 1u);
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the shortcut";
    ASSERT_TRUE(waitForTrace("preview drawn", from));
    QStringList saved;
    ASSERT_TRUE(waitUntil(
        [&] { return !(saved = QDir(folder).entryList({"*.bmp"}, QDir::Files)).isEmpty(); }));
    const QImage captured =
        QImage(folder + "/" + saved.front()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(captured.size(), desktopDevicePixels());
    // Only the preview shows the gradient from here on.
    gradient.hide();
    ASSERT_TRUE(waitUntil([] { return swayWindowsTitled("Verlauf").empty(); }));

    ASSERT_TRUE(moveDialogTo("HEADLESS-1"));
    EXPECT_TRUE(previewOrigin("HEADLESS-1", captured))
        << "at scale 2 the preview is not one captured pixel per device pixel";
    // The output at scale 1.5 is left out: Qt 6.4 draws at buffer scale 2 there and sway shows
    // four buffer pixels on three device pixels (see README, "Wayland").
    closeDialog();
}

TEST_F(WaylandDialog, TheRectangleKeyFunctionShowsTheCutInTheDialogPixelForPixel) {
    SwayPointer pointer;
    ASSERT_TRUE(pointer.ready()) << "no pointer on sway's seat: " << pointer.error().toStdString();
    // The headless outputs draw the pointer into their pictures: it waits on the bar at the
    // bottom right, where no check looks, whenever a picture is taken.
    const QPoint parked(1900, 715);
    GradientWindow gradient("Verlauf");
    ASSERT_TRUE(showOnOutput(gradient, "HEADLESS-2"));
    const QString folder = QString::fromStdString(env_.root() + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 4; // the key selects a rectangle and shows it in the dialog
        o.MSaveFolder = (folder + "/Bild.bmp").toStdString();
    });
    start();
    const QString id = shortcutOf("Print");
    ASSERT_FALSE(id.isEmpty()) << "the rectangle function binds the plain key";
    ASSERT_TRUE(pointer.moveTo(parked));
    ASSERT_TRUE(waitForTrace("tray shown", 0, 15s)); // the desktop holds still from here on
    const QImage desktop = stillDesktop().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(desktop.size(), desktopDevicePixels());

    const size_t from = trace().size();
    ASSERT_GE(press(id), 1u);
    ASSERT_TRUE(waitForTrace("cycle desktop", from));
    ASSERT_TRUE(waitUntil([] { return swayWindowsTitled("Kapturix Rechteck").size() == 2; }))
        << "no selection window on each output";
    // On the second output, at scale 1.5; the layout at scale 2 is the captured picture's.
    const QPoint start(800, 150), end(1100, 450);
    const QRect captured(1600, 300, 600, 600);
    // sway reports pointer positions against its old layout until it has laid the selection
    // out: the pointer moves until the selection sees it where it is.
    const std::string seen = "selection pointer 1600,300";
    ASSERT_TRUE(waitUntil([&] {
        const size_t mark = trace().size();
        return pointer.moveTo(start + QPoint(1, 1)) && pointer.moveTo(start) &&
               waitForTrace(seen, mark, 500ms);
    })) << "the selection does not see the pointer";
    ASSERT_TRUE(pointer.drag(start, end));
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the selection";
    EXPECT_TRUE(swayWindowsTitled("Kapturix Rechteck").empty());
    ASSERT_TRUE(pointer.moveTo(parked));
    gradient.hide();
    ASSERT_TRUE(waitUntil([] { return swayWindowsTitled("Verlauf").empty(); }));

    ASSERT_TRUE(moveDialogTo("HEADLESS-1"));
    EXPECT_TRUE(previewOrigin("HEADLESS-1", desktop.copy(captured)))
        << "the dialog does not show the dragged rectangle's captured pixels";
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "the function saves nothing";
    closeDialog();
    EXPECT_EQ(cyclesSince(from), std::vector<std::string>{"cycle desktop"});
}

TEST_F(WaylandDialog, TheKeyMenuRebindsTheShortcutsAtTheDesktop) {
    startMenuPanel();
    start();
    ASSERT_GE(press(shortcutOf("Print")), 1u);
    ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the shortcut";
    clickDialogMenu({"Optionen", " Definition der Drucktaste ...", " Strg + F12"});
    closeDialog();

    // The desktop holds the new key, with Alt for the window, and Print no longer.
    EXPECT_TRUE(waitUntil([&] { return holds("CTRL+F12") && holds("CTRL+ALT+F12"); }))
        << "the chosen key does not reach the desktop";
    EXPECT_FALSE(holds("Print"));
    EXPECT_FALSE(holds("ALT+Print"));
    const struct {
        const char* trigger;
        const char* cycle;
    } presses[] = {{"CTRL+F12", "cycle desktop"}, {"CTRL+ALT+F12", "cycle window"}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.trigger);
        const size_t from = trace().size();
        // A press while the last cycle still ends is ignored: pressed until a cycle begins.
        ASSERT_TRUE(waitUntil(
            [&] { return press(shortcutOf(p.trigger)) >= 1 && waitForTrace(p.cycle, from, 1s); }));
        ASSERT_TRUE(waitUntil(dialogShown)) << "no dialog after the chosen key";
        closeDialog();
        EXPECT_EQ(cyclesSince(from), std::vector<std::string>{p.cycle});
    }
}

} // namespace
