// The rectangle selection window driven with xdotool on real desktops at ratios 1, 1.5 and 2:
// the window, dragging, the menu, the keys and the size prompts.
#include "tests/desktop/RectangleSelectionFixture.h"

namespace kapturix::test {
namespace {

// While GrabRectangle blocks inside select(), the script's timer goes on firing in the window's
// own loop. Each step therefore polls for the state the step before should have caused, and acts
// once it is there.
TEST_F(RectangleSelection, WindowIsABorderlessCrossHairSnapshotOverTheWholeScreen) {
    Script script;
    script.then(
        "the selection window in the foreground",
        [] { return selectionReady() && activeWindow() == WindowId(selection().winId()); },
        [&] {
            TGetRectangleForm1& form = selection();
            EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(form.cursor().shape(), Qt::CrossCursor);
            EXPECT_FALSE(form.form.StaticText1->isVisible());
            EXPECT_EQ(form.snapshot().width(), screenArea_.width());
            EXPECT_EQ(form.snapshot().height(), screenArea_.height());
            // The tray host's panel shows on the test desktop; elsewhere the pattern.
            QRect tray;
            // Without a panel `tray` stays a null rectangle, which contains no point, so
            // holdsPattern then compares every pixel. With one, its root geometry is in the same
            // device pixels as the screen coordinates that holdsPattern checks.
            if (const std::optional<WindowId> panel = trayPanel())
                if (const std::optional<Rect> g = rootGeometry(*panel))
                    tray = QRect(g->x, g->y, g->width, g->height);
            EXPECT_TRUE(holdsPattern(form.snapshot(), screenArea_, 0, tray));
            // Whatever changes below the window now, the screen shows the snapshot: one captured
            // pixel on each device pixel, no row or column lost, shifted or left uncovered.
            EXPECT_TRUE(pattern_.paint(0x55));
        });
    // This step has no action: its condition is the check, polled until it holds or the step's 10
    // s run out. The root now has variant 0x55, which changes red at every x (0x05 becomes 0x50 at
    // x = 5), so a spot the window leaves uncovered cannot pass for the snapshot.
    script.then("the frozen snapshot on every pixel of the screen", [&] {
        const Picture screen = grabScreen();
        const Picture& snapshot = selection().snapshot();
        QRect tip;
        // A tooltip that is already up covers part of the snapshot and is left out of the
        // comparison. Qt's tooltip widget has no public class, hence the lookup by class name. Its
        // geometry is in layout units, so it is scaled to device pixels and widened by 2 on each
        // side for rounding: at ratio 1.5, x = 101 gives 152 and the exclusion starts at 150.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = QRect(QPoint(device(widget->x()) - 2, device(widget->y()) - 2),
                            QSize(device(widget->width()) + 4, device(widget->height()) + 4));
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (!tip.contains(x, y) && screen.pixel(x, y) != snapshot.pixel(x, y))
                    return false;
        return true;
    });
    // SetUp parked the pointer at (900, 40), so this is a real move inside the window. It comes
    // only after the pixel comparison, and the next step waits for the hint it brings.
    script.then(
        "the move into the window", [] { return true; },
        [&] {
            xdo({"mousemove", "420", "310"});
        });
    script.then(
        "the hint",
        [] { return QToolTip::isVisible() && QToolTip::text() == QString::fromUtf8(kHint); },
        [&] {
            xdo({"mousedown", "1"});
        });
    // The window's tooltip text must be empty as well as hidden; with the text still set, Qt could
    // show the hint again later.
    script.then(
        "the hint gone with the press",
        [] { return !QToolTip::isVisible() && selection().toolTip().isEmpty(); },
        [&] {
            xdo({"mouseup", "1"});
        });
    // Press and release at one point with nothing stored before give no rectangle, so the result
    // is dropped. What counts is that select() finds every step done and the window closed.
    select(script);
}

TEST_F(RectangleSelection, DragCutsExactlyTheSnapshotsPixelsUnderIt) {
    const QPoint from(301, 203);
    const QPoint to(501, 323);
    const ScreenRect expected{301, 203, 501, 323};
    Script script;
    drag(script, from, to);
    outlineShows(script, expected).act("the label while dragging", [&] {
        // The label hangs on the corner where the press was, 2 units to the right and 20 above it.
        // The offsets are layout units while the anchor is in captured pixels, which expectLabel
        // reconciles at ratios other than 1.
        expectLabel({301, 203, 2, -20, "200 x 120"});
        EXPECT_TRUE(selection().dragging());
        // The cut comes from the snapshot, not from the screen as it is when it ends.
        EXPECT_TRUE(pattern_.paint(0x55));
    });
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_EQ(rectangleSelectionMemory().lastSelected, expected);
    // Compares with variant 0, although the root has carried 0x55 since the drag: a cut taken from
    // the live screen would differ in red at every pixel. Right and bottom are exclusive, so
    // columns 301 to 500 make the width of 200.
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
    EXPECT_EQ(pictures_.source().format(), PixelFormat::Display);
    EXPECT_EQ(pictures_.parameters().width, 200);
    EXPECT_EQ(pictures_.parameters().height, 120);
    EXPECT_EQ(pictures_.parameters().colorDepth, PixelFormat::Display);
    // A cut makes exactly one wait, of 400 ms. The tests that close the window or press Escape
    // expect none, which tells the two ways out apart.
    EXPECT_EQ(system_.waits, std::vector<int>{400});
    EXPECT_TRUE(beepsOf(ui_.events()).empty());
}

TEST_F(RectangleSelection, SixteenBySixteenIsCutFifteenGivesTheWarning) {
    struct Case {
        const char* name;
        QPoint to;
        bool cut;
    };
    const QPoint from(600, 400);
    // The size is the plain difference of the corners: 616 - 600 = 16 is just enough, 615 - 600 =
    // 15 is not. Each side is tried alone, so a check of only one of them would show.
    const Case cases[] = {
        {"16 x 16", {616, 416}, true},
        {"15 wide", {615, 416}, false},
        {"15 high", {616, 415}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a 16 x 16 source picture. Without a fresh one, the check that a
        // refused rectangle leaves the source empty would fail for the later cases.
        pictures_ = WorkingPictures();
        ui_.clearEvents();
        const ScreenRect rect{from.x(), from.y(), c.to.x(), c.to.y()};
        Script script;
        drag(script, from, c.to);
        outlineShows(script, rect);
        release(script);
        const std::optional<ScreenRect> cut = select(script);
        // The release stores the rectangle even when it is too small to be cut; the size is judged
        // after that. A refused rectangle therefore still replaces the one remembered before.
        EXPECT_EQ(rectangleSelectionMemory().lastSelected, rect);
        const std::vector<UiEvent> beeps = beepsOf(ui_.events());
        if (c.cut) {
            EXPECT_EQ(cut, rect);
            EXPECT_TRUE(holdsPattern(pictures_.source(), rect));
            EXPECT_TRUE(beeps.empty());
        } else {
            EXPECT_EQ(cut, std::nullopt);
            EXPECT_TRUE(pictures_.source().isEmpty()) << "the source picture stays as it was";
            ASSERT_EQ(beeps.size(), 1u);
            EXPECT_EQ(beeps[0].beep, platform::Beep::Exclamation);
        }
    }
}

TEST_F(RectangleSelection, UpwardLeftDragGivesTheSameRectangleWithTheLabelBelowTheAnchor) {
    const ScreenRect expected{301, 203, 501, 323};
    Script script;
    // The press is now the bottom right corner. The rectangle comes out ordered all the same,
    // while the label stays at the press point and moves below it: offset 2 instead of the -20 of
    // a downward drag.
    drag(script, {501, 323}, {301, 203});
    outlineShows(script, expected).act("the label while dragging upward", [&] {
        expectLabel({501, 323, 2, 2, "200 x 120"});
    });
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
}

TEST_F(RectangleSelection, ClickWithoutMovingReusesTheLastRectangleOrWarns) {
    // One whole selection: opens the window, presses and releases at `at` without a move between,
    // and returns what was cut. The script lives in the lambda, which is long enough because
    // select() returns only after the window has closed.
    auto click = [&](QPoint at) {
        Script script;
        script.then("the selection window", selectionReady, [=] {
            xdo({"mousemove", text(at.x()), text(at.y()), "click", "1"});
        });
        return select(script);
    };
    // Nothing selected yet in this run.
    EXPECT_EQ(click({200, 200}), std::nullopt);
    ASSERT_EQ(beepsOf(ui_.events()).size(), 1u);
    EXPECT_TRUE(pictures_.source().isEmpty());

    const ScreenRect first{100, 120, 180, 190};
    Script script;
    drag(script, {100, 120}, {180, 190});
    outlineShows(script, first);
    release(script);
    ASSERT_EQ(select(script), first);

    // The same rectangle out of the new snapshot.
    ASSERT_TRUE(pattern_.paint(0x55));
    // The next window takes its snapshot when it opens, so the new background must be on the
    // screen by then. Otherwise the comparison with variant 0x55 below could meet old pixels.
    ASSERT_TRUE(waitFor([] { return grabScreen().pixel(5, 5) == patternColor(5, 5, 0x55); }, 5s));
    // Drops the warning that the first click caused; the check for no beep below would otherwise
    // count it.
    ui_.clearEvents();
    // The click lies outside the remembered rectangle. Where it falls does not matter: without a
    // move the stored rectangle is cut again.
    EXPECT_EQ(click({700, 600}), first);
    EXPECT_TRUE(holdsPattern(pictures_.source(), first, 0x55));
    EXPECT_TRUE(beepsOf(ui_.events()).empty());
}

TEST_F(RectangleSelection, FixedSizeSixteenFromTheMenuHangsFromThePointer) {
    Script script;
    chooseSize(script, {250, 250}, &Ui::TGetRectangleForm1::R1, "R1", [&](QMenu& menu) {
        const QList<QAction*> items = menu.actions();
        // Guards the indexing below. Inside this lambda a failed ASSERT leaves only the lambda, so
        // chooseSize still clicks the item and the script runs on.
        ASSERT_EQ(items.size(), 5);
        EXPECT_EQ(items[0]->text(), "Rechteck 16 x 16 ( Kleines Ikon )");
        EXPECT_EQ(items[1]->text(), "Rechteck 32 x 32 ( Normales Ikon )");
        EXPECT_EQ(items[2]->text(), "Selbst definierter Rechteck");
        EXPECT_TRUE(items[3]->isSeparator());
        // SetUp resets both the setup options and the selection's memory, so the size offered here
        // does not depend on a test that ran earlier in the same process.
        EXPECT_EQ(items[4]->text(), "Zuletzt definiert = 64 x 64");
        EXPECT_TRUE(items[1]->isChecked());
        EXPECT_FALSE(items[0]->isChecked());
    });
    // In fixed-size mode the pointer is the bottom right corner and the press point has no
    // influence on the rectangle: 400 - 16 = 384 and 300 - 16 = 284.
    const ScreenRect expected{384, 284, 400, 300};
    drag(script, {420, 330}, {400, 300});
    outlineShows(script, expected).act("no label in fixed-size mode", [] {
        EXPECT_FALSE(selection().form.StaticText1->isVisible());
        EXPECT_TRUE(selection().form.R1->isChecked());
        EXPECT_FALSE(selection().form.R2->isChecked());
    });
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_EQ(rectangleSelectionMemory().fixedSize, (FixedSize{16, 16}));
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
}

TEST_F(RectangleSelection, MenuClosedWithoutAChoiceKeepsTheSizeFromBefore) {
    Script script;
    // A null item makes chooseSize press Escape. The window must still enter fixed-size mode,
    // which chooseSize waits for, and it does so with the 32 x 32 that is set from the start: 400
    // - 32 = 368 and 300 - 32 = 268.
    chooseSize(script, {250, 250}, nullptr, "Esc");
    const ScreenRect expected{368, 268, 400, 300};
    drag(script, {380, 290}, {400, 300});
    outlineShows(script, expected);
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));

    // The next window opens with the menu's marks of its design, the size kept.
    Script again;
    chooseSize(again, {250, 250}, nullptr, "Esc",
               [](QMenu&) { EXPECT_TRUE(selection().form.R2->isChecked()); });
    drag(again, {260, 260}, {500, 500});
    outlineShows(again, {468, 468, 500, 500});
    release(again);
    EXPECT_EQ(select(again), (ScreenRect{468, 468, 500, 500}));
}

TEST_F(RectangleSelection, FixedSizePastTheTopLeftEdgeIsWhiteThere) {
    Script script;
    chooseSize(script, {250, 250}, &Ui::TGetRectangleForm1::R2, "R2");
    // 10 - 32 = -22 and 8 - 32 = -24: the rectangle is not moved back onto the screen. The picture
    // keeps its full 32 x 32, of which only the lower right 10 x 8 pixels hold the pattern;
    // holdsPattern expects white for the rest.
    const ScreenRect expected{-22, -24, 10, 8};
    drag(script, {40, 40}, {10, 8});
    outlineShows(script, expected);
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
}

TEST_F(RectangleSelection, DragWithShiftOrCtrlStoresNothing) {
    const ScreenRect first{100, 120, 180, 190};
    Script script;
    drag(script, {100, 120}, {180, 190});
    outlineShows(script, first);
    release(script);
    // Puts a known rectangle into the memory. A drag that is ignored ends like a click without a
    // move, so the loop below must get this one back and never a rectangle of its own.
    ASSERT_EQ(select(script), first);

    // Each drag starts elsewhere, so that the wait for its press cannot be met by the one
    // before it.
    const std::pair<const char*, QPoint> drags[] = {{"shift", {300, 300}}, {"ctrl", {320, 310}}};
    for (const auto& [key, from] : drags) {
        SCOPED_TRACE(key);
        // A move that acted would set the drag flag and the release would store its
        // rectangle; the release comes after the move, so its outcome tells.
        Script held;
        drag(held, from, {500, 450}, {key});
        // release() lets the mouse button go first and the key after it, so the modifier is held
        // through the whole drag, the release included.
        release(held, {key});
        EXPECT_EQ(select(held), first) << "the rectangle stored before is cut again";
        EXPECT_EQ(rectangleSelectionMemory().lastSelected, first);
    }
}

TEST_F(RectangleSelection, MovesActOnlyWithTheLeftButtonAloneAndNoShiftCtrlOrAlt) {
    struct Case {
        const char* name;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        bool acts;
    };
    const Case cases[] = {
        {"left", Qt::LeftButton, Qt::NoModifier, true},
        {"left with the Windows key", Qt::LeftButton, Qt::MetaModifier, true},
        {"left with Shift", Qt::LeftButton, Qt::ShiftModifier, false},
        {"left with Ctrl", Qt::LeftButton, Qt::ControlModifier, false},
        {"left with Alt", Qt::LeftButton, Qt::AltModifier, false},
        {"left and right", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},
        {"right", Qt::RightButton, Qt::NoModifier, false},
        {"none", Qt::NoButton, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty memory; the rectangle stored by a case that acts would
        // otherwise be found by the next one that must store nothing.
        rectangleSelectionMemory() = RectangleSelectionMemory();
        TGetRectangleForm1 form(screenArea_);
        // The handlers are called directly, without xdotool or an event loop, so each combination
        // of buttons and modifiers arrives exactly as listed. The order press, move, release is
        // that of a real drag.
        form.FormMouseDown(Qt::LeftButton, 100, 100);
        form.FormMouseMove(c.buttons, c.modifiers, 150, 140);
        EXPECT_EQ(form.dragging(), c.acts);
        form.FormMouseUp();
        const ScreenRect stored = c.acts ? ScreenRect{100, 100, 150, 140} : ScreenRect{};
        EXPECT_EQ(rectangleSelectionMemory().lastSelected, stored);
        // The release accepts the dialog whether or not a rectangle was stored, so the dialog's
        // result alone does not tell that there is something to cut.
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
}

TEST_F(RectangleSelection, CloseCommandCutsNothingAndDoesNotWarn) {
    // With a usable rectangle remembered, treating the close like a click without a move would cut
    // it. The test would show that as a result, a source picture and a wait.
    rectangleSelectionMemory().lastSelected = {100, 100, 200, 200};
    Script script;
    script.then("the selection window", selectionReady, [] { xdo({"key", "alt+F4"}); });
    EXPECT_EQ(select(script), std::nullopt);
    EXPECT_TRUE(pictures_.source().isEmpty());
    EXPECT_TRUE(beepsOf(ui_.events()).empty());
    EXPECT_TRUE(system_.waits.empty());
}

TEST_F(RectangleSelection, EscapeEndsTheSelectionWithoutACutOrAWarning) {
    // The remembered rectangle makes a wrong outcome visible here too: an Escape taken for an
    // accepted selection would cut 100 x 100 pixels instead of returning nothing.
    rectangleSelectionMemory().lastSelected = {100, 100, 200, 200};
    Script script;
    // Esc goes to the window with the keyboard focus: the selection window brings itself to
    // the foreground.
    script.then(
        "the selection window in the foreground",
        [] { return selectionReady() && activeWindow() == WindowId(selection().winId()); },
        [] {
            xdo({"key", "Escape"});
        });
    EXPECT_EQ(select(script), std::nullopt);
    EXPECT_TRUE(pictures_.source().isEmpty());
    EXPECT_TRUE(beepsOf(ui_.events()).empty());
    EXPECT_TRUE(system_.waits.empty());
}

TEST_F(RectangleSelection, BlackAndWhiteCutGetsDepthOne) {
    Script script;
    drag(script, {300, 300}, {340, 330});
    outlineShows(script, {300, 300, 340, 330});
    release(script);
    EXPECT_EQ(select(script, true), (ScreenRect{300, 300, 340, 330}));
    EXPECT_EQ(pictures_.parameters().colorDepth, PixelFormat::Bits1);
    // The cut only records the depth in the parameters; the shown picture gets it when it is
    // rebuilt from the source. The width stays 340 - 300 = 40 pixels.
    pictures_.rebuild(RebuildOptions());
    EXPECT_EQ(pictures_.shown().format(), PixelFormat::Bits1);
    EXPECT_EQ(pictures_.shown().width(), 40);
}

// The self-defined size through the prompts, answered by the script: on the screen's width and
// height less 10 they are accepted, one more is asked for again.
TEST_F(RectangleSelection, SizePromptsAcceptTheScreenLessTenAndAskAgainAboveIt) {
    const int largestWidth = screenArea_.width() - 10;
    const int largestHeight = screenArea_.height() - 10;
    // The answers are queued before the window opens and are taken in this order, one for each
    // prompt. On a 1280 x 1024 screen they are 1271, 1270, 1015 and 1014, the first of each pair
    // being one too many.
    ui_.answerInput(text(largestWidth + 1));
    ui_.answerInput(text(largestWidth));
    ui_.answerInput(text(largestHeight + 1));
    ui_.answerInput(text(largestHeight));
    Script script;
    chooseSize(script, {250, 250}, &Ui::TGetRectangleForm1::R3, "R3");
    const QPoint to(screenArea_.width() - 4, screenArea_.height() - 3);
    // On 1280 x 1024 the pointer ends at (1276, 1021), which gives {6, 7, 1276, 1021}: the largest
    // size still fits on the screen, with a few pixels free on every side.
    const ScreenRect expected{to.x() - largestWidth, to.y() - largestHeight, to.x(), to.y()};
    drag(script, {to.x() - 20, to.y() - 20}, to);
    Picture snapshot;
    outlineShows(script, expected).act("R3 checked", [&] {
        EXPECT_TRUE(selection().form.R3->isChecked());
        // Taken while the window is still open: once select() has returned there is no window left
        // to ask for its snapshot.
        snapshot = selection().snapshot();
    });
    release(script);
    EXPECT_EQ(select(script), expected);
    // Near the whole screen: the tray host's panel is in it too, so the snapshot tells.
    EXPECT_TRUE(holdsSnapshot(pictures_.source(), snapshot, expected));

    std::vector<UiEvent> prompts;
    for (const UiEvent& e : ui_.events())
        if (e.kind == UiEvent::Kind::Input)
            prompts.push_back(e);
    const std::string widthPrompt = "Breite Eingeben ( 16 - " + text(largestWidth) + " )";
    const std::string heightPrompt = "Höhe Eingeben ( 16 - " + text(largestHeight) + " )";
    ASSERT_EQ(prompts.size(), 4u);
    // The default stays 64 when a prompt comes back, so a refused number is not offered again. The
    // count asserted above keeps the index into this array within its four entries.
    const std::pair<std::string, std::string> asked[] = {
        {widthPrompt, "64"}, {widthPrompt, "64"}, {heightPrompt, "64"}, {heightPrompt, "64"}};
    for (size_t i = 0; i < prompts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prompts[i].title, "Selbst definierter Rechteck");
        EXPECT_EQ(prompts[i].text, asked[i].first);
        EXPECT_EQ(prompts[i].defaultText, asked[i].second);
    }
    EXPECT_EQ(setupOptions().CustomW, largestWidth);
    EXPECT_EQ(setupOptions().CustomH, largestHeight);

    // The next window offers the size as the last defined one.
    Script again;
    const std::string caption =
        "Zuletzt definiert = " + text(largestWidth) + " x " + text(largestHeight);
    chooseSize(again, {250, 250}, &Ui::TGetRectangleForm1::R1, "R1",
               [&](QMenu&) { EXPECT_EQ(selection().form.R4->text().toStdString(), caption); });
    // R1 has just set 16 x 16, but a click without a move does not use the fixed size: the large
    // rectangle stored by the first window is cut again.
    again.act("a click without moving", [] { xdo({"click", "1"}); }); // the last one again
    EXPECT_EQ(select(again), expected);
}

// The same prompts as the user sees and answers them: typed into the real input box, which
// must be on top of the selection window to get the click into its field.
TEST_F(RectangleSelection, SizePromptsTypedByTheUser) {
    platform::QtUi realUi;
    // Puts the real prompts in place of the fixture's scripted ones for this test. Declared after
    // `realUi`, it ends before the object it refers to.
    ScopedService<platform::Ui> installed(realUi);
    const int largestWidth = screenArea_.width() - 10;
    const int largestHeight = screenArea_.height() - 10;
    std::vector<std::string> labels;
    int promptsAnswered = 0;
    // Gives the input box only when it is modal, painted on the screen and the window manager's
    // active window, so that keys sent by xdotool reach it. Null in every other state, which the
    // steps take as not yet.
    auto prompt = [&]() -> QInputDialog* {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
            if (dialog->isVisible() && dialog->windowHandle()->isExposed() &&
                activeWindow() == WindowId(dialog->winId()))
                return dialog;
        return nullptr;
    };
    auto answer = [&](Script& script, std::string typed) {
        script.then(
            "prompt " + text(promptsAnswered + 1),
            [&] { return prompt() && prompt()->property("answered").isNull(); },
            [&, typed] {
                QInputDialog& dialog = *prompt();
                dialog.setProperty("answered", true);
                labels.push_back(dialog.labelText().toStdString());
                EXPECT_EQ(dialog.windowTitle(), "Selbst definierter Rechteck");
                QLineEdit* field = dialog.findChild<QLineEdit*>();
                ASSERT_NE(field, nullptr);
                const QPoint centre = field->mapToGlobal(field->rect().center());
                xdo({"mousemove", text(device(centre.x())), text(device(centre.y())), "click",
                     "1"});
                // Selects the number offered as default, so that the typed text replaces it
                // instead of being added to it.
                xdo({"key", "ctrl+a"});
                xdo({"type", typed});
                xdo({"key", "Return"});
                ++promptsAnswered;
            });
    };
    Script script;
    script.then("the selection window", selectionReady, [&] {
        xdo({"mousemove", "250", "250", "click", "3"});
    });
    // The menu is driven here step by step because chooseSize ends by waiting for fixed-size mode,
    // while in this test the prompts have to be answered before that wait.
    script.then(
        "the size menu",
        [] {
            QMenu* menu = selection().form.PopupMenu1;
            return QApplication::activePopupWidget() == menu && menu->windowHandle()->isExposed();
        },
        [&] {
            QMenu& menu = *selection().form.PopupMenu1;
            const QPoint centre =
                menu.mapToGlobal(menu.actionGeometry(selection().form.R3).center());
            xdo({"mousemove", text(device(centre.x()) - 3), text(device(centre.y()))});
            xdo({"mousemove", text(device(centre.x())), text(device(centre.y())), "click", "1"});
        });
    answer(script, text(largestWidth + 1));
    answer(script, text(largestWidth));
    // The second reason for a refusal: text that is no number. Like the width that is one too
    // large, it brings the same prompt back, which is why each label is expected twice.
    answer(script, "viel");
    answer(script, text(largestHeight));
    script.then("the prompts done", [&] {
        return !prompt() && QApplication::activePopupWidget() == nullptr &&
               selection().fixedSizeMode() && selectionReady();
    });
    // Chosen so that the rectangle starts at (5, 6) on any screen: at 1280 x 1024 the pointer ends
    // at (1275, 1020), and 1275 - 1270 = 5, 1020 - 1014 = 6.
    const QPoint to(largestWidth + 5, largestHeight + 6);
    drag(script, {to.x() - 20, to.y() - 20}, to);
    outlineShows(script, {5, 6, to.x(), to.y()});
    release(script);
    EXPECT_EQ(select(script), (ScreenRect{5, 6, to.x(), to.y()}));
    const std::string widthPrompt = "Breite Eingeben ( 16 - " + text(largestWidth) + " )";
    const std::string heightPrompt = "Höhe Eingeben ( 16 - " + text(largestHeight) + " )";
    EXPECT_EQ(labels,
              (std::vector<std::string>{widthPrompt, widthPrompt, heightPrompt, heightPrompt}));
    EXPECT_EQ(setupOptions().CustomW, largestWidth);
    EXPECT_EQ(setupOptions().CustomH, largestHeight);
}

// --- the same on desktops of their own: scaled, and a smaller screen ------------------------

// An X server with a window manager of its own, optionally with the scale of Xft.dpi; nothing
// of it touches the desktop the tests run on.
class OwnDesktop {
public:
    // Brings up the server, then the resources, then the window manager, each needing the one
    // before. A step that fails returns early and leaves `ready_` false, which runOnDesktop
    // reports. With -displayfd 1 the server picks a free display number itself and writes it to
    // its standard output.
    OwnDesktop(const std::string& screen, std::optional<int> dpi) {
        // -noreset: the server would clear its resources when xrdb, its only client yet, goes.
        if (!server_.start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen,
                            "-nolisten", "tcp", "+extension", "MIT-SHM"}))
            return;
        if (!waitFor(
                [&] {
                    const std::string out = server_.standardOutput();
                    // Output without its line end may be only part of the number. Once it is
                    // complete, "7" and a newline become the name ":7".
                    if (out.find('\n') == std::string::npos)
                        return false;
                    name_ = ":" + out.substr(0, out.find('\n'));
                    return true;
                },
                10s))
            return;
        // Points xrdb, the window manager and xprop at the new server. It lasts only as long as
        // the constructor, so this process keeps its own display afterwards.
        ScopedVariable display("DISPLAY", name_);
        if (dpi) {
            // Qt reads the resources when it connects: set before the program starts.
            const std::string resources =
                std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                "/kapturix-xft-" + text(getpid()) + ".ad";
            // The temporary stream closes at the end of the statement, so the file is complete on
            // disk before xrdb reads it.
            std::ofstream(resources) << "Xft.dpi: " << *dpi << "\n";
            const CommandResult merged = runCommand({"xrdb", "-nocpp", "-merge", resources});
            std::remove(resources.c_str());
            if (merged.exitCode != 0) {
                error_ = "xrdb: " + merged.err;
                return;
            }
        }
        if (!windowManager_.start({"openbox", "--sm-disable"}))
            return;
        // A running window manager announces itself with this property on the root window; xprop
        // prints a window id only once it is set. Tests started earlier could find no manager to
        // activate their windows.
        ready_ = waitFor(
            [] {
                return runCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                           .out.find("window id") != std::string::npos;
            },
            20s, 100ms);
    }
    ~OwnDesktop() {
        windowManager_.stop();
        server_.stop();
    }

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    // Filled only when xrdb fails; for any other failure it is empty and `ready()` alone tells.
    const std::string& error() const { return error_; }

private:
    ChildProcess server_;
    ChildProcess windowManager_;
    std::string name_;
    std::string error_;
    bool ready_ = false;
};

std::string thisProgram() {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure the result is empty.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// Runs the tests named by `filter` in a child process on `desktop`, which must give them the
// ratio and screen size named.
void runOnDesktop(const OwnDesktop& desktop, const std::string& filter, const std::string& ratio,
                  const std::string& screen) {
    ASSERT_TRUE(desktop.ready()) << "the desktop " << desktop.name() << " did not come up "
                                 << desktop.error();
    ScopedVariable display("DISPLAY", desktop.name());
    // The child's SetUp compares these two with the desktop it finds. A scale that did not take
    // effect thus fails the tests instead of letting them pass at ratio 1.
    ScopedVariable expectedRatio(kExpectedRatioVariable, ratio);
    ScopedVariable expectedScreen(kExpectedScreenVariable, screen);
    ChildProcess child;
    ASSERT_TRUE(child.start({thisProgram(), "--gtest_filter=" + filter}));
    const std::optional<int> status = child.waitForExit(400s);
    if (!status)
        child.stop();
    const std::string out = child.standardOutput();
    // A child that did not finish within 400 s leaves `status` empty, which is not equal to 0 and
    // so fails here too. Only the last 20000 characters of its output are shown.
    EXPECT_EQ(status, 0) << "the tests at ratio " << ratio << " on " << screen << ":\n"
                         << out.substr(out.size() > 20000 ? out.size() - 20000 : 0)
                         << child.standardError();
}

TEST(RectangleSelectionOnOtherDesktops, AtRatioOneAndAHalf) {
    KAPTURIX_REQUIRE_DESKTOP();
    // Qt takes 96 dpi as ratio 1, so 144 gives 1.5.
    OwnDesktop desktop("1280x1024x24", 144);
    // The dot after the suite's name matters: without it the filter would also match this suite,
    // and each child would start desktops and children of its own.
    runOnDesktop(desktop, "RectangleSelection.*", "1.5", "1280x1024");
}

TEST(RectangleSelectionOnOtherDesktops, AtRatioTwo) {
    KAPTURIX_REQUIRE_DESKTOP();
    OwnDesktop desktop("1280x1024x24", 192);
    runOnDesktop(desktop, "RectangleSelection.*", "2", "1280x1024");
}

TEST(RectangleSelectionOnOtherDesktops, SizePromptsOnA1024By768Screen) {
    KAPTURIX_REQUIRE_DESKTOP();
    // No dpi means that xrdb is not run and the ratio stays 1. The limits in the prompts become
    // 1014 and 758 here, so a size fixed for one particular screen would show.
    OwnDesktop desktop("1024x768x24", std::nullopt);
    runOnDesktop(desktop, "RectangleSelection.SizePrompts*", "1", "1024x768");
}

} // namespace
} // namespace kapturix::test
