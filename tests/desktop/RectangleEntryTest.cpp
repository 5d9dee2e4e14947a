// The rectangle selection entered from the capture dialog and at the capture's creation, on the
// headless desktop.
#include "tests/desktop/RectangleSelectionFixture.h"

namespace kapturix::test {
namespace {

// --- the capture dialog's entry and the capture at its creation ----------------------------

// Notes when a window of another program's view (a connection of its own) is mapped or not.
class MapWatcher {
public:
    // The thread starts inside the initializer list and at once uses the mutex, the two times and
    // stop_. Members are initialized in the order of their declaration, so thread_ has to stay the
    // last one.
    explicit MapWatcher(WindowId window) : window_(window), thread_([this] { watch(); }) {}
    // Destroying a std::thread that is still joinable ends the program, hence the join. It waits
    // for the current round of watch(), including its sleep of 5 ms.
    ~MapWatcher() {
        stop_ = true;
        thread_.join();
    }
    /// The first moment the window was seen unmapped, and the first after it seen mapped again.
    std::optional<Clock::time_point> unmapped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return unmapped_;
    }
    std::optional<Clock::time_point> mappedAgain() {
        std::lock_guard<std::mutex> lock(mutex_);
        return mappedAgain_;
    }

private:
    void watch() {
        // xcb, not Xlib: a connection of this thread's own, whatever the others do.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        // xcb_connect reports a failure through the connection's error state and not by a null
        // pointer, so a failed or broken connection ends the loop here and both times stay as they
        // are.
        while (!stop_ && !xcb_connection_has_error(connection)) {
            xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, xcb_window_t(window_)), nullptr);
            // A missing reply, as for a window that no longer exists, counts as unmapped. So does
            // a window that is mapped itself but has an unmapped ancestor, since that one is not
            // viewable.
            const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Each time is set once and then kept. A window not yet mapped at the first look
                // would count as hidden already, so the watcher must be created after the window
                // is on the screen.
                if (!mapped && !unmapped_)
                    unmapped_ = Clock::now();
                if (mapped && unmapped_ && !mappedAgain_)
                    mappedAgain_ = Clock::now();
            }
            // The times are late by up to about this pause plus the round trip to the server. The
            // tolerances of the tests allow for that.
            usleep(5000);
        }
        xcb_disconnect(connection);
    }

    WindowId window_;
    std::mutex mutex_;
    std::optional<Clock::time_point> unmapped_;
    std::optional<Clock::time_point> mappedAgain_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Whole milliseconds, cut off towards zero; negative when `to` lies before `from`.
long long millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<Milliseconds>(to - from).count();
}

// The callback of the timer runs inside the dialog's own modal loop, calls the entry there and
// ends the loop itself. The checks on times and waits follow after exec() has returned.
TEST_F(RectangleSelection, DialogEntryHidesTheDialogForTheDelayAndWarnsBeforeItsEnd) {
    struct Case {
        int32_t delay;
        long long hiddenMs;
        std::optional<long long> warningMs;
    };
    // The dialog is hidden for 900 ms per unit of delay: 4 * 900 = 3600. The warning comes one
    // unit before the end: 3 * 900 = 2700. A delay of 1 leaves no time before its last unit and so
    // expects no warning.
    const Case cases[] = {{4, 3600, 2700}, {1, 900, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        setupOptions().Delay = c.delay;
        ui_.beeps.clear();
        system_.waits.clear();
        pictures_ = WorkingPictures();
        // Cleared for each case, so that the rebuild hook can tell whether the entry has set it by
        // then.
        cycle_.AdjustmentsLive = false;
        BellCounter bell;
        const int ringsBefore = bell.count();

        QDialog dialog;
        dialog.setWindowTitle("Kapturix dialog stand-in");
        // The requested place reaches from 200, 150 to 500, 350 and so overlaps the upper half of
        // the rectangle cut below. A dialog still on the screen there would get into the picture.
        dialog.setGeometry(200, 150, 300, 200);
        std::vector<std::string> steps;
        std::optional<Clock::time_point> selectionShown;
        Script script;
        script.then("the selection window", [&] {
            if (!selectionReady())
                return false;
            selectionShown = Clock::now();
            EXPECT_FALSE(dialog.isVisible());
            return true;
        });
        drag(script, {320, 330}, {360, 370});
        outlineShows(script, {320, 330, 360, 370});
        release(script);

        // Declared outside the callback because the times are read after the modal loop has ended.
        // It stays null if the dialog never shows.
        std::unique_ptr<MapWatcher> watcher;
        bool stillModalAfterwards = false;
        QTimer::singleShot(0, &dialog, [&] {
            // Being exposed and active proves that the window is mapped, which the watcher needs
            // for its first look.
            if (!waitFor(
                    [&] {
                        return dialog.windowHandle()->isExposed() &&
                               activeWindow() == WindowId(dialog.winId());
                    },
                    10s)) {
                ADD_FAILURE() << "the dialog did not show";
                // The modal loop must be ended on this path too, or exec() would never return.
                dialog.reject();
                return;
            }
            watcher = std::make_unique<MapWatcher>(WindowId(dialog.winId()));
            // Started before the call, which comes back after the selection is over; nothing could
            // drive the selection afterwards.
            script.start();
            RectangleDialogHooks hooks;
            hooks.autoCopyPicture = [&] { steps.push_back("copy"); };
            hooks.rebuildPicture = [&] {
                steps.push_back(cycle_.AdjustmentsLive ? "rebuild" : "rebuild while not live");
            };
            GetRectangleFromDialog(dialog, screenArea_, pictures_, false, cycle_.AdjustmentsLive,
                                   hooks);
            EXPECT_TRUE(dialog.isVisible());
            // isVisible() is Qt's own view; the server may map the window a little later, and the
            // watcher's thread sees it later still.
            EXPECT_TRUE(waitFor([&] { return watcher->mappedAgain().has_value(); }, 5s));
            stillModalAfterwards = true;
            dialog.accept();
        });
        // The dialog's modal loop goes on through the hiding and ends with the accept above.
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        // Hiding a QDialog normally ends its exec(). The flag shows that the callback got to its
        // end before the loop was left.
        EXPECT_TRUE(stillModalAfterwards);
        EXPECT_TRUE(script.done()) << script.failure();
        EXPECT_EQ(steps, (std::vector<std::string>{"copy", "rebuild"}));
        EXPECT_TRUE(holdsPattern(pictures_.source(), {320, 330, 360, 370}));

        ASSERT_TRUE(watcher && watcher->unmapped() && selectionShown);
        const long long hidden = millisecondsBetween(*watcher->unmapped(), *selectionShown);
        // The watcher may note the hiding late, which shortens the measured time, so 50 ms are
        // allowed below. The wide upper limit is for a slow desktop: a delay of 4 passes from 3550
        // to 6600 ms.
        EXPECT_GE(hidden, c.hiddenMs - 50);
        EXPECT_LE(hidden, c.hiddenMs + 3000);
        // A delay of 4 gives 2700, 900, 400, with the warning between the first two; a delay of 1
        // gives just 900, 400.
        std::vector<int> expectedWaits;
        if (c.delay > 1)
            expectedWaits.push_back((c.delay - 1) * 900);
        expectedWaits.insert(expectedWaits.end(), {900, 400});
        EXPECT_EQ(system_.waits, expectedWaits);
        if (c.warningMs) {
            ASSERT_EQ(ui_.beeps.size(), 1u);
            EXPECT_EQ(ui_.beeps[0].first, platform::Beep::Stop);
            const long long warned = millisecondsBetween(*watcher->unmapped(), ui_.beeps[0].second);
            EXPECT_GE(warned, *c.warningMs - 50);
            EXPECT_LE(warned, *c.warningMs + 2000);
            EXPECT_GE(millisecondsBetween(ui_.beeps[0].second, *selectionShown), 900 - 50);
            // The recorded beep and the ring on the desktop are separate checks; the ring is
            // counted with some lag, hence the wait.
            EXPECT_TRUE(waitFor([&] { return bell.count() > ringsBefore; }, 3s))
                << "the desktop's bell rang";
        } else {
            EXPECT_TRUE(ui_.beeps.empty());
        }
        // Stops the polling while the dialog's window still exists.
        watcher.reset();
    }
}

// A click without an earlier rectangle warns; Esc gives up without a warning. Either way the
// dialog comes back with its picture, copied and rebuilt.
TEST_F(RectangleSelection, DialogEntryWithoutACutStillCopiesAndRebuilds) {
    struct Case {
        const char* name;
        const char* key; // pressed in the selection window, else a click
        bool warns;
    };
    for (const Case& c : {Case{"click", nullptr, true}, Case{"Esc", "Escape", false}}) {
        SCOPED_TRACE(c.name);
        ui_.beeps.clear();
        // The memory outlasts a single selection, so a rectangle left there would give the click
        // something to fall back on.
        rectangleSelectionMemory().lastSelected = {};
        setupOptions().Delay = 1;
        // A small picture in one colour, unlike any cut from the screen, so that the comparison at
        // the end shows whether the source was replaced.
        Picture before(5, 4, PixelFormat::Bits24);
        before.fill(rgbColor(1, 2, 3));
        pictures_.setSource(before);
        QDialog dialog;
        dialog.setWindowTitle("Kapturix dialog stand-in");
        std::vector<std::string> steps;
        Script script;
        // The key goes to the active window, so being ready is not enough: Esc sent too early
        // would reach another window.
        script.then(
            "the selection window in the foreground",
            [] { return selectionReady() && activeWindow() == WindowId(selection().winId()); },
            [&] {
                if (c.key)
                    xdo({"key", c.key});
                else
                    xdo({"click", "1"});
            });
        QTimer::singleShot(0, &dialog, [&] {
            if (!waitFor([&] { return dialog.windowHandle()->isExposed(); }, 10s)) {
                ADD_FAILURE() << "the dialog did not show";
                dialog.reject();
                return;
            }
            script.start();
            RectangleDialogHooks hooks;
            hooks.autoCopyPicture = [&] { steps.push_back("copy"); };
            hooks.rebuildPicture = [&] {
                steps.push_back(cycle_.AdjustmentsLive ? "rebuild" : "not live");
            };
            GetRectangleFromDialog(dialog, screenArea_, pictures_, false, cycle_.AdjustmentsLive,
                                   hooks);
            EXPECT_TRUE(dialog.isVisible());
            dialog.accept();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_TRUE(script.done()) << script.failure();
        EXPECT_EQ(steps, (std::vector<std::string>{"copy", "rebuild"}));
        EXPECT_TRUE(pictures_.source() == before);
        // The count is asserted before the first beep is read, as the list may be empty.
        ASSERT_EQ(ui_.beeps.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(ui_.beeps[0].first, platform::Beep::Exclamation);
        }
    }
}

// The hooks of the capture at the dialog's creation, with the real rectangle selection.
struct CreationRun {
    std::vector<std::string> steps;
    CaptureHooks hooks;
    // CaptureState is built from live and number, and the tests read the changes made through it
    // back from here. The hooks also refer to this object, so it must neither move nor end before
    // them.
    bool live = false;
    int32_t number = 1;
};

void setUpCreationHooks(CreationRun& run, const ScreenRect& screenArea, WorkingPictures& pictures,
                        bool blackAndWhite) {
    // The area and the flag are copied, because the flag is a parameter that ends with this
    // function while the hook is called later. run and pictures are held by reference and must
    // outlive the hooks.
    run.hooks.grabRectangle = [&, screenArea, blackAndWhite] {
        run.steps.push_back("select");
        return GrabRectangle(screenArea, pictures, blackAndWhite);
    };
    run.hooks.autoCopyPicture = [&] { run.steps.push_back("copy"); };
    // Sizes and colour depth go straight into the parameters and leave no entry in steps, so the
    // expected orders do not cover them.
    run.hooks.setPictureDimensions = [&](int width, int height) {
        pictures.parameters().width = width;
        pictures.parameters().height = height;
    };
    run.hooks.setColorDepth = [&](PixelFormat depth) { pictures.parameters().colorDepth = depth; };
    run.hooks.rebuildPicture = [&] {
        run.steps.push_back("rebuild");
        pictures.rebuild(RebuildOptions());
    };
    // Writes no file. The entry holds the size of the shown picture at this moment, which proves
    // that the cut was already rebuilt when the save was called.
    run.hooks.savePictureFile = [&](const std::string& name, int32_t number) {
        run.steps.push_back("save " + name + " " + text(number) + " " +
                            text(pictures.shown().width()) + " x " +
                            text(pictures.shown().height()));
        return number;
    };
}

TEST_F(RectangleSelection, CaptureAtCreationCutsAtOnceAndSavesTheCutBeforeTheDialogShows) {
    CreationRun run;
    setUpCreationHooks(run, screenArea_, pictures_, false);
    CaptureChoices choices;
    choices.hotkeyFunction = 5;
    choices.autoSaveName = "/tmp/Bild.bmp";
    CaptureState state{pictures_.sourceForGrab(), screenArea_, run.live, run.number};
    // Right and bottom are exclusive: 501 - 301 = 200 and 323 - 203 = 120, the size in the
    // expected save entry.
    const ScreenRect expected{301, 203, 501, 323};
    Script script;
    drag(script, {301, 203}, {501, 323});
    outlineShows(script, expected);
    release(script);
    script.start();
    EXPECT_EQ(CaptureAtDialogCreation(choices, state, run.hooks), expected);
    EXPECT_TRUE(script.done()) << script.failure();
    EXPECT_EQ(run.steps, (std::vector<std::string>{"select", "copy", "rebuild",
                                                   "save /tmp/Bild.bmp 1 200 x 120"}));
    // The hook returned the number it was given, 1, and the capture left the next one.
    EXPECT_EQ(run.number, 2);
    EXPECT_TRUE(run.live);
    // The entry from the dialog waits 900 and 400 even at a delay of 1; here the 900 is missing.
    EXPECT_EQ(system_.waits, std::vector<int>{400}) << "no selection delay";
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
    EXPECT_TRUE(holdsPattern(pictures_.shown(), expected));
}

TEST_F(RectangleSelection, CaptureAtCreationDrawsTheArrowWhereThePointerWasAtTheKeyPress) {
    CreationRun run;
    setUpCreationHooks(run, screenArea_, pictures_, false);
    CaptureChoices choices;
    choices.hotkeyFunction = 4;
    choices.cursor = true;
    CaptureState state{pictures_.sourceForGrab(), screenArea_, run.live, run.number};
    const QPoint pointer(350, 260);
    // Placed inside the later cut and before the capture starts. The drag then takes the pointer
    // away to 501, 323, so an arrow drawn at the pointer's last place would miss the box.
    ASSERT_TRUE(movePointer(pointer.x(), pointer.y()));
    const platform::PointerImage arrow = screen_->arrowImage();
    ASSERT_FALSE(arrow.isEmpty());
    const ScreenRect expected{301, 203, 501, 323};
    Script script;
    drag(script, {301, 203}, {501, 323});
    outlineShows(script, expected);
    release(script);
    script.start();
    EXPECT_EQ(CaptureAtDialogCreation(choices, state, run.hooks), expected);
    EXPECT_TRUE(script.done()) << script.failure();
    const Picture& source = pictures_.source();
    // From the screen to the cut: the pointer is at 350 - 301 = 49 and 260 - 203 = 57, and the
    // image begins left of and above that by its hotspot.
    const QRect box(pointer.x() - arrow.hotspotX - expected.left,
                    pointer.y() - arrow.hotspotY - expected.top, arrow.width, arrow.height);
    int changed = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const bool same =
                source.pixel(x, y) == patternColor(expected.left + x, expected.top + y);
            // Inside the box a pixel may stay unchanged, as where the arrow is transparent, so
            // changes are merely counted. Outside it the first differing pixel ends the test,
            // which avoids a failure for each of thousands.
            if (box.contains(x, y))
                changed += !same;
            else
                ASSERT_TRUE(same) << "pixel " << x << ", " << y << " outside the arrow";
        }
    EXPECT_GT(changed, 0) << "the arrow is drawn where the pointer was";
}

} // namespace
} // namespace kapturix::test
