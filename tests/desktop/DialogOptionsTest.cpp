// The capture dialog's options on the headless desktop: the toggles and menus, colour depth,
// dimensions, the status line and the preview.
#include "tests/desktop/DialogPartsFixture.h"

namespace kapturix::test {
namespace {

// ---- option toggles and menus ---------------------------------------------------------

// Opens the Optionen menu from the menu bar and closes it again; true when it showed.
bool openOptionen(TMain1& dialog) {
    // Activating the menu bar entry pops the menu up the way a user would. That matters to the
    // callers, which test what changes at the moment the menu opens and not before.
    dialog.form.MainMenu1->setActiveAction(dialog.form.Options1->menuAction());
    const bool shown = waitFor([&] { return dialog.form.Options1->isVisible(); }, 3s);
    dialog.form.Options1->hide();
    // The result of this wait is dropped, because the return value reports the opening alone.
    // Waiting still matters, since the next call needs to start from a closed menu.
    waitFor([&] { return !dialog.form.Options1->isVisible(); }, 3s);
    return shown;
}

// Runs seven items from both starting values, fourteen dialogs in all. Each case pairs an object
// name with a function returning a reference into the options, so one entry serves to set the
// option beforehand and to read it afterwards.
TEST_F(DialogParts, EachToggleInvertsItsItemAndItsOption) {
    const struct {
        const char* item;
        std::function<bool&(SetupOptions&)> option;
    } cases[] = {
        {"Sound1", [](SetupOptions& o) -> bool& { return o.Sound; }},
        {"AutocopytoClipBoard1", [](SetupOptions& o) -> bool& { return o.AutoCopy; }},
        {"ClientArea1", [](SetupOptions& o) -> bool& { return o.ClientArea; }},
        {"IncludeCursor1", [](SetupOptions& o) -> bool& { return o.Cursor; }},
        {"CloseafterPrinting1", [](SetupOptions& o) -> bool& { return o.CloseDialog; }},
        {"NoDialog1", [](SetupOptions& o) -> bool& { return o.Direct; }},
        {"NoConfirmonExit1", [](SetupOptions& o) -> bool& { return o.Confirm; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        for (const bool stored : {false, true}) {
            // Each round ends with the option back at its stored value, so a true would carry over
            // to the next item without this reset.
            setupOptions() = defaultSetupOptions();
            c.option(setupOptions()) = stored;
            // The option has to be set before the dialog is created, because the item takes its
            // check mark at creation.
            TMain1& dialog = createDialog();
            auto* item = dialog.findChild<QAction*>(c.item);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->isChecked(), stored) << "set from the option at creation";
            // The count is taken after creation, so the comparison below covers the two triggers
            // and not the dialog's first build.
            const int rebuilds = dialog.rebuildCount();
            item->trigger();
            EXPECT_EQ(item->isChecked(), !stored);
            EXPECT_EQ(c.option(setupOptions()), !stored);
            item->trigger();
            EXPECT_EQ(c.option(setupOptions()), stored);
            EXPECT_EQ(dialog.rebuildCount(), rebuilds) << "nothing else happens";
        }
    }
}

// The probe's inner area is 240 by 160 and its frame comes on top of that. A grab that took in the
// frame would be larger, so the source size shows which of the two was captured.
TEST_F(DialogParts, ClientAreaItemDecidesTheWindowGrab) {
    setupOptions().ClientArea = true;
    host_.cycle().CaptureWindow = true;
    QWidget probe;
    probe.setWindowTitle("Kapturix client probe");
    probe.setGeometry(70, 90, 240, 160);
    probe.show();
    const auto id = WindowId(probe.winId());
    // Waits for the window manager to activate the probe and frame it. With extents of zero, the
    // window with and without its frame would measure the same, and the sizes below would prove
    // nothing.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto f = frameExtents(id);
            return activeWindow() == id && f && !f->isZero();
        },
        10s));
    // Creating the dialog yields the source picture measured below, so both options and the probe
    // must be in place by now.
    TMain1& dialog = createDialog();
    EXPECT_EQ(dialog.workingPictures().source().width(), 240);
    EXPECT_EQ(dialog.workingPictures().source().height(), 160);
}

// The item catches up with the option when the menu opens, and in one direction: a Direct that is
// on sets the check, one that is off does not clear it.
TEST_F(DialogParts, OptionenShowsADirectSetBehindTheDialogsBack) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    EXPECT_FALSE(dialog.form.NoDialog1->isChecked());
    setupOptions().Direct = true; // as the icon menu's " &Kein Dialog" does
    EXPECT_FALSE(dialog.form.NoDialog1->isChecked()) << "not before the menu opens";
    ASSERT_TRUE(openOptionen(dialog));
    EXPECT_TRUE(dialog.form.NoDialog1->isChecked());
    setupOptions().Direct = false; // switched off there: the item keeps its check
    ASSERT_TRUE(openOptionen(dialog));
    EXPECT_TRUE(dialog.form.NoDialog1->isChecked());
    // The stale check mark must not be written back, so opening the menu leaves the option off.
    EXPECT_FALSE(setupOptions().Direct);
}

TEST_F(DialogParts, KeinDialogOfTheIconMenuReachesTheDialogsItemWhenOptionenOpens) {
    // The resident with its icon menu, as the program has it.
    TTray1 tray(
        std::make_unique<SingleInstance>(environment_->configHome(), "Kapturix_v4", ":test"),
        host_);
    setupOptions().UserName = system_.userName();
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    ASSERT_FALSE(tray.NoDialog1->isChecked());
    tray.NoDialog1->trigger(); // switched on in the icon menu while the dialog is open
    EXPECT_TRUE(setupOptions().Direct);
    EXPECT_FALSE(dialog.form.NoDialog1->isChecked());
    ASSERT_TRUE(openOptionen(dialog));
    EXPECT_TRUE(dialog.form.NoDialog1->isChecked());
    tray.NoDialog1->trigger(); // and off again: the dialog's item keeps its check
    ASSERT_TRUE(openOptionen(dialog));
    EXPECT_TRUE(dialog.form.NoDialog1->isChecked());
    EXPECT_FALSE(setupOptions().Direct)
        << "closing the dialog stores Direct as the icon menu set it";
    // At this point the dialog's item is checked while Direct is off. The zero expected in the
    // stored file therefore shows that closing saves the option and not the item's check.
    dialog.form.Exit1->trigger();
    // The dialog is destroyed before the file is read, which also clears the way for the second
    // dialog further down.
    dialog_.reset();
    // A file that cannot be read counts as empty text, so the search finds nothing and the
    // expectation fails without an exception.
    EXPECT_NE(readFile(settings::RegistryFile::defaultPath())
                  .value_or("")
                  .find("\"Direct\"=dword:00000000"),
              std::string::npos);

    // The dialog's own item marks the icon menu's alike.
    TMain1& next = createDialog();
    next.form.NoDialog1->trigger();
    EXPECT_TRUE(tray.NoDialog1->isChecked());
    EXPECT_TRUE(setupOptions().Direct);
}

// Delays 1, 6 and 10 have an item of their own, which gets the mark. Delays 3 and 0 have none, so
// Seconds2 stays marked; extension 0 and hotkey function 9 likewise leave Dext2 and Hotkeyfunc1
// marked.
TEST_F(DialogParts, StoredDelayAndExtensionOutsideTheirSetsKeepTheDesignMarks) {
    const struct {
        int32_t delay;
        const char* checked;
    } cases[] = {
        {3, "Seconds2"}, {1, "Seconds1"}, {6, "Seconds6"}, {10, "Seconds10"}, {0, "Seconds2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        setupOptions().Delay = c.delay;
        setupOptions().DefExt = 0;
        setupOptions().Hotkeyfunction = 9;
        TMain1& dialog = createDialog();
        EXPECT_TRUE(dialog.findChild<QAction*>(c.checked)->isChecked());
        EXPECT_TRUE(dialog.form.Dext2->isChecked());
        EXPECT_TRUE(dialog.form.Hotkeyfunc1->isChecked());
        // Marking a fallback item must not overwrite the option: a delay of 3 remains 3 although
        // Seconds2 carries the mark.
        EXPECT_EQ(setupOptions().Delay, c.delay) << "the value stays in force";
        EXPECT_EQ(setupOptions().DefExt, 0);
    }
}

TEST_F(DialogParts, RefreshScrollsThePreviewToItsCorner) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    dialog.form.ScrollBox1->horizontalScrollBar()->setValue(300);
    dialog.form.ScrollBox1->verticalScrollBar()->setValue(200);
    // Gives the focus a known place outside the preview, so that the last expectation can tell
    // whether refreshing moved it.
    dialog.form.CheckBox1->setFocus();
    // The key goes through xdotool and the X server and arrives some time after this call returns,
    // hence the wait for the scroll bars.
    ASSERT_TRUE(keys({"F5"}));
    EXPECT_TRUE(waitFor(
        [&] {
            return dialog.form.ScrollBox1->horizontalScrollBar()->value() == 0 &&
                   dialog.form.ScrollBox1->verticalScrollBar()->value() == 0;
        },
        3s));
    // The one rebuild counted here is the dialog's first build.
    EXPECT_EQ(dialog.rebuildCount(), 1) << "a repaint, no rebuild";
    EXPECT_EQ(QApplication::focusWidget(), dialog.form.CheckBox1) << "the focus stays";
}

TEST_F(DialogParts, CleanupRegistryAsksFirst) {
    TMain1& dialog = createDialog();
    // Answers are queued before the trigger, because the question is asked while the trigger runs.
    ui_.answerConfirmation(false);
    dialog.form.CleanupRegistry1->trigger();
    ASSERT_EQ(eventsOf(UiEvent::Kind::Confirmation).size(), 1u);
    EXPECT_TRUE(eventsOf(UiEvent::Kind::Information).empty());
    ui_.answerConfirmation(true);
    dialog.form.CleanupRegistry1->trigger();
    // The events are not cleared between the two runs, so a size of one also confirms that the
    // refused run reported nothing.
    ASSERT_EQ(eventsOf(UiEvent::Kind::Information).size(), 1u);
    EXPECT_EQ(eventsOf(UiEvent::Kind::Information)[0].text, "Registry wurde bereinigt");
}

// ---- colour depth, dimensions, status line, preview -----------------------------------

TEST_F(DialogParts, FarbtiefeOpensItsMenuOnAnyMouseReleaseOnly) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    QPushButton& button = *dialog.form.Button1;
    // The point is in screen coordinates, which both the simulated click and the menu's position
    // use.
    const QPoint at = centreOf(button);
    // These are X button numbers: 1 is left, 3 is right and 2 is middle.
    for (const int mouseButton : {1, 3, 2}) {
        SCOPED_TRACE(mouseButton);
        ASSERT_TRUE(clickAt(at.x(), at.y(), mouseButton));
        ASSERT_TRUE(waitFor([&] { return dialog.PopupMenu1->isVisible(); }, 3s));
        // The Manhattan length adds both distances, so an offset of 1 and 1 passes while 2 and 1
        // fails.
        EXPECT_LT((dialog.PopupMenu1->pos() - at).manhattanLength(), 3) << "at the release";
        // An open popup would take the next round's click for itself, so it has to be gone first.
        dialog.PopupMenu1->hide();
        ASSERT_TRUE(waitFor([&] { return !dialog.PopupMenu1->isVisible(); }, 3s));
    }
    // From the keyboard nothing opens.
    button.setFocus();
    ASSERT_TRUE(waitFor([&] { return button.hasFocus(); }, 2s));
    ASSERT_TRUE(keys({"space"}));
    // Running into the timeout is the expected outcome here: the half second gives a menu opened
    // by mistake time to appear.
    waitFor([&] { return dialog.PopupMenu1->isVisible(); }, 500ms);
    EXPECT_FALSE(dialog.PopupMenu1->isVisible());
    // click() emits the button's signals without any mouse event, so this shows that the menu does
    // not hang on the clicked signal.
    button.click();
    EXPECT_FALSE(dialog.PopupMenu1->isVisible());
    // Disabled with "Schwarz + Weiss".
    dialog.form.CheckBox2->click();
    EXPECT_FALSE(button.isEnabled());
    dialog.form.CheckBox2->click();
    EXPECT_TRUE(button.isEnabled());
}

TEST_F(DialogParts, ItemsDeeperThanTheDisplayStayDisabled) {
    // The limit in the loop below holds for a 24 bit display, so another depth stops the test
    // here.
    ASSERT_EQ(displayFormat().depth, 24) << "the headless desktop's screen";
    TMain1& dialog = createDialog();
    for (QAction* item : dialog.ColorDepthItems)
        EXPECT_TRUE(item->isEnabled()) << "each dialog starts with all of them";
    // Calls the popup handler directly, which updates the items without opening the menu. At depth
    // 24 the items 0 to 5 stay enabled and item 6, "64M Farben", is disabled.
    dialog.PopupMenu1Popup();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dialog.ColorDepthItems[i]->isEnabled(), i < 6) << kColorDepthItems[i].name;
}

// The items are triggered without running the popup handler. Item 6 thus stays enabled, as on a
// new dialog, and can be triggered although it is deeper than the display; a disabled action would
// ignore the trigger.
TEST_F(DialogParts, EachColourDepthItemRebuildsAtItsCode) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    const struct {
        int item;
        const char* colours;
    } cases[] = {{0, "2 Farben"},   {1, "16 Farben"},  {2, "256 Farben"}, {3, "32K Farben"},
                 {4, "64K Farben"}, {5, "16M Farben"}, {6, "64M Farben"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kColorDepthItems[c.item].name);
        const int before = dialog.rebuildCount();
        dialog.ColorDepthItems[c.item]->trigger();
        EXPECT_EQ(dialog.rebuildCount(), before + 1);
        EXPECT_EQ(dialog.workingPictures().parameters().colorDepth, kColorDepthItems[c.item].depth);
        EXPECT_EQ(dialog.workingPictures().shown().format(), kColorDepthItems[c.item].depth);
        // The size in front of " KB mit " changes with the depth, so just the end of the text is
        // compared.
        EXPECT_TRUE(dialog.form.Panel2->text().endsWith(QString(" KB mit ") + c.colours))
            << dialog.form.Panel2->text().toStdString();
    }
    // 1 bit from the menu leaves "Schwarz + Weiss" and the bars alone.
    dialog.ColorDepthItems[0]->trigger();
    EXPECT_FALSE(dialog.form.CheckBox2->isChecked());
    EXPECT_TRUE(dialog.form.ScrollBar1->isEnabled());
}

// For the width, 15 is too small, 1281 too large and "breit" no number, so 640 is the fourth
// answer. For the height, 1025 is too large and the empty text no number, so 480 is the third.
// That makes seven prompts.
TEST_F(DialogParts, BilddimensionenAsksUntilBothAnswersAreInRange) {
    setupOptions().Framed = true;
    setupOptions().FrameSize = 2;
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    for (const char* answer : {"15", "1281", "breit", "640"})
        ui_.answerInput(std::string(answer));
    for (const char* answer : {"1025", "", "480"})
        ui_.answerInput(std::string(answer));
    dialog.form.Button2->click();
    const std::vector<UiEvent> prompts = eventsOf(UiEvent::Kind::Input);
    ASSERT_EQ(prompts.size(), 7u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prompts[i].title, "Neue Bildbreite eingeben ");
        EXPECT_EQ(prompts[i].text, "Breite eingeben ( 16-1280 )");
        EXPECT_EQ(prompts[i].defaultText, "1280");
    }
    for (size_t i = 4; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prompts[i].title, "Neue Bildhöhe eingeben ");
        EXPECT_EQ(prompts[i].text, "Höhe eingeben ( 16-1024 )");
        EXPECT_EQ(prompts[i].defaultText, "1024");
    }
    // One rebuild is the dialog's first and one follows the accepted pair. Neither the refused
    // answers nor the width by itself causes another.
    EXPECT_EQ(dialog.rebuildCount(), 2);
    EXPECT_EQ(dialog.workingPictures().parameters().width, 640);
    EXPECT_EQ(dialog.workingPictures().parameters().height, 480);
    // The frame of 2 adds 4 to each dimension, so 640 by 480 becomes 644 by 484. At 3 bytes a
    // pixel that is 935088 bytes, or 913 KB after dividing by 1024 and dropping the rest.
    EXPECT_EQ(dialog.form.Panel2->text(), "Bildgrösse 644 X 484  =  913 KB mit 16M Farben");

    // Cancel gives the default, which is in range; the defaults come from the source.
    ui_.clearEvents();
    // The queued answers are used up by now, so both prompts fall back to their defaults.
    dialog.form.Button2->click();
    ASSERT_EQ(eventsOf(UiEvent::Kind::Input).size(), 2u);
    EXPECT_EQ(eventsOf(UiEvent::Kind::Input)[0].defaultText, "1280");
    EXPECT_EQ(dialog.workingPictures().parameters().width, 1280);
    EXPECT_EQ(dialog.workingPictures().parameters().height, 1024);
}

TEST_F(DialogParts, APreviewClickTogglesActualSizeAndFit) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    ui_.answerInput(std::string("100"));
    ui_.answerInput(std::string("80"));
    dialog.form.Button2->click();
    PreviewImage& image = *dialog.form.Image1;
    QScrollArea& box = *dialog.form.ScrollBox1;
    // Read anew at each use, because the viewport grows when the scroll bars disappear in fit
    // mode; a size saved at the start would be wrong there.
    const auto viewport = [&] { return box.viewport()->size(); };
    const auto centredAt = [&] {
        return QPoint(previewOffset(viewport().width(), 100),
                      previewOffset(viewport().height(), 80));
    };
    EXPECT_EQ(image.size(), QSize(100, 80));
    EXPECT_EQ(image.pos(), centredAt()) << "narrower and lower than the box: centred";
    // At actual size the bars stay on even though this picture fits into the box.
    EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    click(image);
    EXPECT_TRUE(dialog.previewFits());
    EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(image.pos(), QPoint(0, 0));
    EXPECT_EQ(image.size(), viewport());
    EXPECT_TRUE(image.stretch());
    // The mode holds across rebuilds.
    dialog.form.CheckBox3->click();
    EXPECT_EQ(image.size(), viewport());
    EXPECT_EQ(image.pos(), QPoint(0, 0));

    click(image);
    EXPECT_FALSE(dialog.previewFits());
    EXPECT_FALSE(image.stretch());
    EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(image.size(), QSize(100, 80));
    EXPECT_EQ(image.pos(), centredAt());
    // A right click does not toggle.
    click(image, Qt::RightButton);
    EXPECT_FALSE(dialog.previewFits());
}

TEST_F(DialogParts, ThePreviewShowsThePictureOnTheScreenPixelForPixel) {
    TMain1& dialog = createDialog();
    ui_.answerInput(std::string("120"));
    ui_.answerInput(std::string("90"));
    dialog.form.CheckBox3->setChecked(true); // inverted: not black on black
    dialog.form.Button2->click();
    ASSERT_TRUE(showDialog());
    const Picture& shown = dialog.workingPictures().shown();
    // Taken after showing, since the place on the screen is not settled before the window is up.
    const QPoint origin = dialog.form.Image1->mapToGlobal(QPoint(0, 0));
    Picture onScreen(shown.width(), shown.height(), PixelFormat::Display);
    // Painting reaches the X screen with a delay, so the area is copied again until one sample
    // pixel agrees. The full comparison follows once that has happened.
    ASSERT_TRUE(waitFor(
        [&] {
            platform::screen().copyArea(
                {origin.x(), origin.y(), origin.x() + shown.width(), origin.y() + shown.height()},
                onScreen);
            return onScreen.pixel(5, 5) == shown.pixel(5, 5);
        },
        3s));
    // Rows are compared as 24 bit data, 3 bytes a pixel, so a row of 120 pixels takes 360 bytes.
    // This makes the two pictures comparable whatever format each is held in.
    std::vector<uint8_t> a(size_t(shown.width()) * 3), b(a.size());
    for (int y = 0; y < shown.height(); ++y) {
        shown.readRow24(y, a.data());
        onScreen.readRow24(y, b.data());
        ASSERT_EQ(a, b) << "row " << y;
    }
}

// A capture larger than the box shows, after scrolling, exactly the part scrolled to.
TEST_F(DialogParts, AScrolledPreviewShowsThePartItScrolledTo) {
    TMain1& dialog = createDialog();
    dialog.form.CheckBox3->setChecked(true); // inverted: the dialog's own colours never match
    ASSERT_TRUE(showDialog());
    const Picture& shown = dialog.workingPictures().shown();
    QScrollArea& box = *dialog.form.ScrollBox1;
    // Both dimensions must exceed the viewport, or there would be nothing to scroll.
    ASSERT_GT(shown.width(), box.viewport()->width());
    ASSERT_GT(shown.height(), box.viewport()->height());
    box.horizontalScrollBar()->setValue(shown.width() / 3);
    box.verticalScrollBar()->setValue(shown.height() / 4);
    // The offset is read back from the image and not taken from the values set above, because a
    // scroll bar limits a value to its range. An image at -426, -256 means a scroll of 426, 256.
    const QPoint scrolled = -dialog.form.Image1->pos();
    ASSERT_NE(scrolled, QPoint(0, 0));
    const QSize seen = box.viewport()->size();
    const QPoint origin = box.viewport()->mapToGlobal(QPoint(0, 0));
    Picture onScreen(seen.width(), seen.height(), PixelFormat::Display);
    // Maps a viewport position to the picture: with a scroll of 426, 256 the viewport's pixel 0, 0
    // must show the picture's pixel 426, 256.
    const auto shownPixel = [&](int x, int y) {
        return shown.pixel(scrolled.x() + x, scrolled.y() + y);
    };
    // The sample pixel sits near the lower right corner, in the part that scrolling right and down
    // newly uncovers. A match there suggests the repaint has arrived and not merely the moved old
    // content.
    ASSERT_TRUE(waitFor(
        [&] {
            platform::screen().copyArea(
                {origin.x(), origin.y(), origin.x() + seen.width(), origin.y() + seen.height()},
                onScreen);
            return onScreen.pixel(seen.width() - 2, seen.height() - 2) ==
                   shownPixel(seen.width() - 2, seen.height() - 2);
        },
        3s));
    // Covers the whole viewport and stops at the first pixel that differs, naming its position.
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            ASSERT_EQ(onScreen.pixel(x, y), shownPixel(x, y)) << x << ", " << y;
}

} // namespace
} // namespace kapturix::test
