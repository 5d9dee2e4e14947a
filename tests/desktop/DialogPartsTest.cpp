// The capture dialog as a whole on the headless desktop: its form and menus, its place on the
// screen, showing, painting and closing, and the About box.
#include "tests/desktop/DialogPartsFixture.h"

namespace kapturix::test {
namespace {

// ---- the form -----------------------------------------------------------------------------

TEST_F(DialogParts, ComponentsSitWhereTheLayoutPutsThem) {
    TMain1& dialog = createDialog();
    // Rows are found by object name, and geometry() is relative to the parent widget, so moving a
    // control to another parent changes its expected numbers even if it looks unmoved. The seven
    // SpeedButtons step by 44 pixels (12, 56, 100 ... 276), 34 wide with a gap of 10.
    const struct {
        const char* name;
        QRect geometry;
    } cases[] = {
        {"Panel5", {4, 4, 321, 49}},        {"BitBtn2", {340, 4, 97, 49}},
        {"Image2", {448, 4, 134, 54}},      {"Panel2", {4, 64, 349, 17}},
        {"ScrollBox1", {4, 88, 349, 277}},  {"PageControl1", {364, 64, 217, 301}},
        {"StaticText6", {4, 372, 349, 17}}, {"ProgressBar1", {364, 372, 217, 17}},
        {"SpeedButton1", {12, 8, 34, 34}},  {"SpeedButton2", {56, 8, 34, 34}},
        {"SpeedButton3", {100, 8, 34, 34}}, {"SpeedButton4", {144, 8, 34, 34}},
        {"SpeedButton5", {188, 8, 34, 34}}, {"SpeedButton6", {232, 8, 34, 34}},
        {"SpeedButton7", {276, 8, 34, 34}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* widget = dialog.findChild<QWidget*>(c.name);
        // A missing widget ends the whole test here, because the next line dereferences the
        // pointer.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry);
    }
    // The client area begins below the menu bar.
    EXPECT_EQ(dialog.form.Client->y(), dialog.form.MainMenu1->height());
    EXPECT_EQ(dialog.form.ProgressBar1->minimum(), 0);
    EXPECT_EQ(dialog.form.ProgressBar1->maximum(), 100);
    EXPECT_TRUE(dialog.form.BitBtn2->isDefault());
    EXPECT_TRUE(dialog.form.BitBtn2->font().bold() && dialog.form.BitBtn2->font().underline());
    EXPECT_FALSE(dialog.form.BitBtn2->icon().isNull());
    EXPECT_FALSE(dialog.form.Image2->pixmap().isNull());
    // Qt makes push buttons inside a QDialog autoDefault unless told otherwise, and such a button
    // takes over Enter while it has the focus. Both flags must stay off here so that Enter keeps
    // belonging to BitBtn2.
    for (QPushButton* other : {dialog.form.BitBtn1, dialog.form.Button1, dialog.form.Button2}) {
        SCOPED_TRACE(other->objectName().toStdString());
        EXPECT_FALSE(other->isDefault() || other->autoDefault());
    }
    EXPECT_EQ(dialog.form.PageControl1->count(), 2);
    EXPECT_EQ(dialog.form.PageControl1->tabText(0), "Bild Optionen");
    EXPECT_EQ(dialog.form.PageControl1->tabText(1), "Druck Optionen");
}

TEST_F(DialogParts, CaptionsAndTooltipsOfTheControls) {
    TMain1& dialog = createDialog();
    const struct {
        const char* name;
        const char* caption; // nullptr: none to check
        const char* tooltip;
    } cases[] = {
        {"SpeedButton1", nullptr, "Bild speichern als ..."},
        {"SpeedButton2", nullptr, "Bild laden"},
        {"SpeedButton3", nullptr, "Bild in die Zwischenablage"},
        {"SpeedButton4", nullptr, "Bild aus der Zwischenablage"},
        {"SpeedButton5", nullptr, "Bild bearbeiten"},
        {"SpeedButton6", nullptr, "Rechteck ausschneiden"},
        {"SpeedButton7", nullptr, "Drucker Einstellungen"},
        {"BitBtn2", "Drucken", "Bild drucken"},
        {"Image2", nullptr, "Kapturix v4.00"},
        {"Button2", "Bilddimensionen", "Breite und Höhe des Bildes ändern"},
        {"Button1", "Farbtiefe", "Farbtiefe des Bildes ändern"},
        {"Label5", "Ausgewählter Drucker", nullptr},
        {"ComboBox1", nullptr, "Drucker wählen"},
        {"Label6", "Anzahl Kopien", nullptr},
        {"UpDown2", nullptr, "Die Anzahl Kopien Wählen"},
        {"RadioButton2", "Hochformat", "Blatt im Hochformat"},
        {"RadioButton1", "Querformat", "Blatt im Querformat"},
        {"CheckBox10", "Zentriert auf Blatt", "Bild wir auf dem Blatt zentriert"},
        {"CheckBox11", "Proportionen beibehalten",
         "Die Proportionen ( des Bildes )  werden beibehalten"},
        {"RadioButton3", "Bild = Blattgrösse ", "Bild auf ganzes Blatt"},
        {"RadioButton4", "Bildgrösse", "Bildgrösse 100% = Normal"},
        {"StaticText3", "100 %", nullptr},
        {"CheckBox13", "Datum + Zeit", nullptr},
        {"CheckBox14", "Fusszeile", nullptr},
        {"CheckBox15", "Benutzer Info", nullptr},
        {"Label3", "Unterer Rand", "Unterer Rand vergössern"},
        {"StaticText7", "0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* widget = dialog.findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr);
        if (c.caption) {
            // The table mixes labels, buttons and check boxes, which share no base class with a
            // text() method, so the caption is read as a Qt property. A widget without that
            // property yields an empty string and fails against the captions listed here.
            const QVariant text = widget->property("text");
            EXPECT_EQ(text.toString(), QString::fromUtf8(c.caption));
        }
        if (c.tooltip) {
            EXPECT_EQ(widget->toolTip(), QString::fromUtf8(c.tooltip));
        }
    }
    EXPECT_TRUE(dialog.form.ScrollBar4->toolTip().isEmpty());
    EXPECT_TRUE(dialog.form.UpDown3->toolTip().isEmpty());
    // The two pairs of radio buttons are groups of their own.
    EXPECT_EQ(dialog.form.RadioButton3->parentWidget(), dialog.form.RadioButton4->parentWidget());
    EXPECT_NE(dialog.form.RadioButton3->parentWidget(), dialog.form.RadioButton2->parentWidget());
}

TEST_F(DialogParts, TheDesignStatesBeforeTheSettingsApply) {
    // Only setupUi runs here, on a bare QDialog, so no creation step of TMain1 and no stored
    // option can touch the values. They are the starting point that creation later changes.
    QDialog plain;
    Ui::TMain1 form;
    form.setupUi(&plain);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0) << "\"Bild Optionen\" active in the design";
    EXPECT_TRUE(form.Exit1->shortcut().isEmpty()) << "Esc is given at creation";
    EXPECT_TRUE(form.RadioButton2->isChecked());
    EXPECT_FALSE(form.RadioButton1->isChecked());
    EXPECT_FALSE(form.RadioButton3->isChecked());
    EXPECT_TRUE(form.RadioButton4->isChecked());
    EXPECT_FALSE(form.CheckBox10->isChecked() || form.CheckBox11->isChecked() ||
                 form.CheckBox13->isChecked() || form.CheckBox14->isChecked() ||
                 form.CheckBox15->isChecked());
    EXPECT_EQ(form.StaticText2->text(), "00");
    EXPECT_EQ(form.ComboBox1->count(), 0);
    EXPECT_FALSE(form.ComboBox1->isEditable());
    // Each row gives the range, the step and the starting position: UpDown2 runs from 1 to 99 in
    // ones and starts at 1, UpDown3 runs from 0 to 100 in fours and starts at 0.
    const struct {
        UpDown* upDown;
        int minimum, maximum, increment, position;
    } upDowns[] = {{form.UpDown2, 1, 99, 1, 1}, {form.UpDown3, 0, 100, 4, 0}};
    for (const auto& c : upDowns) {
        SCOPED_TRACE(c.upDown->objectName().toStdString());
        EXPECT_EQ(c.upDown->minimum(), c.minimum);
        EXPECT_EQ(c.upDown->maximum(), c.maximum);
        EXPECT_EQ(c.upDown->increment(), c.increment);
        EXPECT_EQ(c.upDown->position(), c.position);
    }
    EXPECT_EQ(form.ScrollBar4->minimum(), 10);
    EXPECT_EQ(form.ScrollBar4->maximum(), 200);
    EXPECT_EQ(form.ScrollBar4->singleStep(), 2);
    EXPECT_EQ(form.ScrollBar4->pageStep(), 10);
    EXPECT_EQ(form.ScrollBar4->value(), 100);
    // The design ticks exactly these members of the delay and file-type menus. The menu test
    // relies on Seconds2 being ticked when it chooses another delay.
    EXPECT_TRUE(form.Seconds2->isChecked());
    EXPECT_TRUE(form.Dext2->isChecked());
    EXPECT_TRUE(form.Sound1->isChecked());
    EXPECT_TRUE(form.AutocopytoClipBoard1->isChecked());
    for (QAction* off : {form.ClientArea1, form.IncludeCursor1, form.CloseafterPrinting1,
                         form.NoDialog1, form.NoConfirmonExit1})
        EXPECT_FALSE(off->isChecked()) << off->objectName().toStdString();
}

// One line of the menu table: designer name, caption and shortcut ("" for none; "-" marks a
// separator).
struct MenuLine {
    const char* name;
    const char* caption;
    const char* shortcut;
};

// Compares a menu with its table row by row, so order counts as much as content. The assertion
// below leaves only this helper, not the calling test, which goes on with its next menu.
void expectMenu(QMenu* menu, const std::vector<MenuLine>& lines) {
    const QList<QAction*> items = menu->actions();
    // The length is settled first because the loop indexes both lists with the same i; a menu
    // shorter than its table would otherwise be read past its end.
    ASSERT_EQ(size_t(items.size()), lines.size()) << menu->objectName().toStdString();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].name);
        QAction* item = items[int(i)];
        // The caption is wrapped in std::string so that the text is compared and not the pointer.
        // A separator has no caption or shortcut to check, hence the early continue.
        if (std::string(lines[i].caption) == "-") {
            EXPECT_TRUE(item->isSeparator());
            EXPECT_EQ(item->objectName(), lines[i].name);
            continue;
        }
        // For a submenu, the QAction in the list is the one QMenu creates for itself; the
        // designer's name sits on the QMenu. Entries such as GetRectangleDelay1 are matched
        // through that menu, plain items through the action.
        const QString name = item->menu() ? item->menu()->objectName() : item->objectName();
        EXPECT_EQ(name, lines[i].name);
        EXPECT_EQ(item->text(), QString::fromUtf8(lines[i].caption));
        // An empty string gives an empty QKeySequence, which equals the shortcut of an action that
        // has none. Rows with "" thus also prove that no shortcut was assigned.
        EXPECT_EQ(item->shortcut(), QKeySequence(lines[i].shortcut));
    }
}

TEST_F(DialogParts, TheMenusHoldEveryItemOfTheTable) {
    TMain1& dialog = createDialog();
    const QList<QAction*> headings = dialog.form.MainMenu1->actions();
    // Must hold before the three headings are indexed below.
    ASSERT_EQ(headings.size(), 3);
    EXPECT_EQ(headings[0]->menu(), dialog.form.File1);
    EXPECT_EQ(headings[1]->menu(), dialog.form.Options1);
    EXPECT_EQ(headings[2]->menu(), dialog.form.Help1);
    EXPECT_EQ(dialog.form.File1->title(), "Datei");
    EXPECT_EQ(dialog.form.Options1->title(), "Optionen");
    EXPECT_EQ(dialog.form.Help1->title(), "Hilfe");

    // Captions are compared to the last character, including the leading blank. Exit1 carries Esc
    // here although the bare form has no shortcut for it, so this row also covers the step at
    // creation that assigns it.
    expectMenu(dialog.form.File1,
               {{"Exit1", " Schliessen", "Esc"},
                {"PrintthePicture1", " Bild drucken", "Ctrl+P"},
                {"Refresh1", " Bild aktualisieren", "F5"},
                {"N3", "-", ""},
                {"CopyPicturetoClipboard1", " Bild in die Zwischenablage", "Ctrl+C"},
                {"PastePicturefromClipboard1", " Bild aus der Zwischenablage", "Ctrl+V"},
                {"N4", "-", ""},
                {"EditPicture1", " Bild bearbeiten", "Ctrl+E"},
                {"LoadPicture1", " Bild laden", "Ctrl+L"},
                {"SavePicture1", " Bild speichern als ...", "Ctrl+S"},
                {"N8", "-", ""},
                {"GetRectangularArea1", " Rechteck ausschneiden", "Ctrl+R"},
                {"GetPictureofKapturix1", " Bild von Kapturix laden", "Ctrl+G"},
                {"N7", "-", ""},
                {"CleanupRegistry1", " Die Registry bereinigen ...", ""}});
    // Submenus appear in this table only as single entries. The contents of the delay and
    // file-type menus have tables of their own further down; the items of HotKey1 and
    // Hotkeyfunction1 are covered just by the radio-group loop.
    expectMenu(dialog.form.Options1,
               {{"HotKey1", " Definition der Drucktaste ...", ""},
                {"Hotkeyfunction1", " Funktion der Drucktaste ...", ""},
                {"N6", "-", ""},
                {"DefineFooterText1", " Text der Fusszeile ...", ""},
                {"GetRectangleDelay1", " Rechteck ausschneiden Verzögerung ...", ""},
                {"DefineDefaultExtention1", " Dateiendung ... ", ""},
                {"N2", "-", ""},
                {"Sound1", " Ton Abspielen", ""},
                {"AutocopytoClipBoard1", " Automatisch in die Zwischenablage", ""},
                {"ClientArea1", " Nur Fenster Inhalt", ""},
                {"IncludeCursor1", " Einschliesslich Zeiger", ""},
                {"CloseafterPrinting1", " Dialog Schliessen nach dem Druck", ""},
                {"NoDialog1", " Kein Dialog", ""},
                {"NoConfirmonExit1", " Beenden ohne Abfrage", ""}});
    expectMenu(dialog.form.Help1, {{"About1", "Über", ""}});
    expectMenu(dialog.form.GetRectangleDelay1, {{"Seconds1", " 1 Sekunde", ""},
                                                {"Seconds2", " 2 Sekunden", ""},
                                                {"Seconds4", " 4 Sekunden", ""},
                                                {"Seconds6", " 6 Sekunden", ""},
                                                {"Seconds8", " 8 Sekunden", ""},
                                                {"Seconds10", " 10 Sekunden", ""}});
    expectMenu(dialog.form.DefineDefaultExtention1, {{"Dext1", " BMP", ""},
                                                     {"Dext2", " GIF", ""},
                                                     {"Dext3", " JPG", ""},
                                                     {"Dext4", " WMF", ""},
                                                     {"Dext5", " EMF", ""},
                                                     {"Dext6", " PNG", ""}});

    // Radio groups: choosing one item checks it and unchecks its siblings.
    for (QMenu* group : {dialog.form.GetRectangleDelay1, dialog.form.DefineDefaultExtention1,
                         dialog.form.HotKey1, dialog.form.Hotkeyfunction1}) {
        SCOPED_TRACE(group->objectName().toStdString());
        for (QAction* item : group->actions()) {
            // Separators are skipped since they are neither checkable nor expected to belong to a
            // group.
            if (item->isSeparator())
                continue;
            EXPECT_TRUE(item->isCheckable());
            // Stops the test before the next line would call through a null group.
            ASSERT_NE(item->actionGroup(), nullptr);
            EXPECT_TRUE(item->actionGroup()->isExclusive());
        }
    }
    // Seconds2 is ticked before this, so its clearing shows that the group really is exclusive in
    // use and not only by its flag.
    dialog.form.Seconds8->trigger();
    EXPECT_TRUE(dialog.form.Seconds8->isChecked());
    EXPECT_FALSE(dialog.form.Seconds2->isChecked());
    for (QAction* check :
         {dialog.form.Sound1, dialog.form.AutocopytoClipBoard1, dialog.form.ClientArea1,
          dialog.form.IncludeCursor1, dialog.form.CloseafterPrinting1, dialog.form.NoDialog1,
          dialog.form.NoConfirmonExit1}) {
        EXPECT_TRUE(check->isCheckable()) << check->objectName().toStdString();
        // These options are independent switches. Membership in an exclusive group would make
        // ticking one of them clear another.
        EXPECT_EQ(check->actionGroup(), nullptr) << check->objectName().toStdString();
    }
    // The colour-depth menu.
    ASSERT_EQ(dialog.PopupMenu1->actions().size(), 7);
    for (int i = 0; i < 7; ++i) {
        QAction* item = dialog.PopupMenu1->actions()[i];
        EXPECT_EQ(item->objectName(), kColorDepthItems[i].name);
        EXPECT_EQ(item->text(), QString::fromUtf8(kColorDepthItems[i].caption));
    }
    EXPECT_EQ(dialog.ColorDepthItems[0]->toolTip(), "1 Bit");
}

// ---- the dialog's place ---------------------------------------------------------------

TEST_F(DialogParts, FirstDialogIsCentredThenOpensWhereTheLastWasClosed) {
    TMain1& first = createDialog();
    // Taken before showing, so that it is the position the program itself chose and not one the
    // window manager may have adjusted.
    const QPoint asked = first.pos();
    ASSERT_TRUE(showDialog());
    // The frame belongs to the window manager and can be measured only once the window is up.
    // width() and height() leave it out, so it is added to get the outer size that centring works
    // with.
    const FrameExtents f = frame();
    const QSize outer(first.width() + f.left + f.right, first.height() + f.top + f.bottom);
    const QPoint centred(centredOffset(1280, outer.width()), centredOffset(1024, outer.height()));
    EXPECT_EQ(asked, centred) << "outer size " << outer.width() << " x " << outer.height();
    EXPECT_EQ(setupOptions().PositionX, centred.x());
    EXPECT_EQ(setupOptions().PositionY, centred.y());
    // The window manager put the frame where the program asked.
    const auto placed = [&] {
        // The window's root geometry describes the client area; subtracting the left and top frame
        // gives the outer corner, which is what pos() and move() deal in. When the query fails
        // this yields (0, 0), which matches neither position awaited with it.
        const auto client = rootGeometry(WindowId(first.winId()));
        return client ? QPoint(client->x - f.left, client->y - f.top) : QPoint();
    };
    EXPECT_TRUE(waitFor([&] { return placed() == centred; }, 3s))
        << placed().x() << ", " << placed().y() << " asked " << centred.x() << ", " << centred.y()
        << " frame " << f.left << "," << f.top << "," << f.right << "," << f.bottom;

    // Moved and closed: the next dialog opens there.
    first.move(200, 150);
    // The move is carried out by the window manager in its own time. Closing stores the position,
    // so the test waits until the window has really arrived.
    ASSERT_TRUE(waitFor([&] { return placed() == QPoint(200, 150); }, 3s));
    // Closing through the menu item must both store the corner and end with Accepted.
    first.form.Exit1->trigger();
    EXPECT_FALSE(first.isVisible());
    EXPECT_EQ(first.result(), QDialog::Accepted);
    EXPECT_EQ(setupOptions().PositionX, 200);
    EXPECT_EQ(setupOptions().PositionY, 150);
    TMain1& second = createDialog();
    EXPECT_EQ(second.pos(), QPoint(200, 150));

    // Closed with its corner exactly at (0, 0): the next one is centred again.
    ASSERT_TRUE(showDialog());
    second.move(0, 0);
    // Same calculation as before, but a failed query now gives (-1, -1). The position awaited is
    // (0, 0), so a default QPoint would pass as success without the window having moved.
    const auto placedSecond = [&] {
        const auto client = rootGeometry(WindowId(second.winId()));
        return client ? QPoint(client->x - f.left, client->y - f.top) : QPoint(-1, -1);
    };
    ASSERT_TRUE(waitFor([&] { return placedSecond() == QPoint(0, 0); }, 3s));
    second.form.Exit1->trigger();
    EXPECT_EQ(setupOptions().PositionX, 0);
    EXPECT_EQ(setupOptions().PositionY, 0);
    // The corner (0, 0) counts as no stored position, so centring applies again rather than
    // opening in the corner.
    EXPECT_EQ(createDialog().pos(), centred);

    // Closed at exactly (0, 0): centred again; one coordinate 0 alone keeps its place.
    const struct {
        QPoint stored;
        QPoint asked;
    } cases[] = {{{0, 0}, centred}, {{0, 120}, {0, 120}}, {{90, 0}, {90, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.x()) + ", " + std::to_string(c.stored.y()));
        // The options are written directly here instead of moving and closing a window, since
        // creation alone decides the position and nothing has to be shown.
        setupOptions().PositionX = c.stored.x();
        setupOptions().PositionY = c.stored.y();
        EXPECT_EQ(createDialog().pos(), c.asked);
    }
}

TEST_F(DialogParts, APositionOffEveryMonitorIsCentred) {
    // This dialog serves only to measure the frame and the outer size, from which the limits in
    // the table are computed.
    TMain1& probe = createDialog();
    ASSERT_TRUE(showDialog());
    const FrameExtents f = frame();
    const QPoint centred(centredOffset(1280, probe.width() + f.left + f.right),
                         centredOffset(1024, probe.height() + f.top + f.bottom));
    const int outerWidth = probe.width() + f.left + f.right;
    // The rows sit in pairs on either side of a limit. With a frame top of 20, y = -20 puts the
    // title bar on rows -20 to -1, wholly hidden, while y = -19 leaves row 0 visible. With an
    // outer width of 600, x = -599 still shows column 0 and x = -600 shows nothing. One visible
    // row or column is enough to keep the stored position.
    const struct {
        const char* name;
        QPoint stored;
        QPoint asked;
    } cases[] = {
        {"a removed monitor on the right", {2600, 300}, centred},
        {"below the screen", {100, 1100}, centred},
        {"title bar above the screen", {100, -f.top}, centred},
        {"the last row of the title bar on screen", {100, 1 - f.top}, {100, 1 - f.top}},
        {"the last column on screen", {1 - outerWidth, 300}, {1 - outerWidth, 300}},
        {"wholly left of the screen", {-outerWidth, 300}, centred},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setupOptions().PositionX = c.stored.x();
        setupOptions().PositionY = c.stored.y();
        EXPECT_EQ(createDialog().pos(), c.asked);
    }
}

// ---- showing, painting, closing ---------------------------------------------------------

TEST_F(DialogParts, ShowingWritesTheMemoryLineAndTheDateTooltip) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    // The amounts are binary megabytes with their fractions kept: 8000000 KB divided by 1024 is
    // 7812.5, and 4000000 KB is 3906.25.
    EXPECT_EQ(dialog.form.StaticText6->text(),
              "Speicher = 7812.5 MB  /  Freier Speicher = 3906.25 MB");
    const QString tooltip = dialog.form.CheckBox13->toolTip();
    const QLocale locale = QLocale::system();
    // Only the date in the system's short format and the two blanks after it are compared; what
    // follows them is left open.
    EXPECT_TRUE(
        tooltip.startsWith(locale.toString(QDate::currentDate(), QLocale::ShortFormat) + "  "))
        << tooltip.toStdString();
    // Set at creation from the settings.
    EXPECT_EQ(dialog.form.CheckBox15->toolTip(), "werkbank  anna  Linux (6.1)");
    EXPECT_EQ(dialog.form.CheckBox14->toolTip(), QString::fromUtf8(kDefaultTextInfo));
    // The size is that of three bytes per pixel: 1280 x 1024 x 3 = 3932160 bytes, and divided by
    // 1024 that is 3840 KB.
    EXPECT_EQ(dialog.form.Panel2->text(), "Bildgrösse 1280 X 1024  =  3840 KB mit 16M Farben");
    EXPECT_EQ(QApplication::focusWidget(), dialog.form.BitBtn2);
}

TEST_F(DialogParts, EscClosesTheDialogFromAnyControl) {
    // The list mixes kinds of control because each handles keys in its own way; none of them may
    // swallow Esc before the menu shortcut sees it.
    const char* const controls[] = {"BitBtn2",    "CheckBox1", "ScrollBar1", "BitBtn1",
                                    "UpDown1",    "Button1",   "ComboBox1",  "UpDown2",
                                    "ScrollBar4", "CheckBox13"};
    for (const char* name : controls) {
        SCOPED_TRACE(name);
        // Each round needs a fresh dialog, since the previous one was closed by its own Esc.
        TMain1& dialog = createDialog();
        ASSERT_TRUE(showDialog());
        auto* control = dialog.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        // A control on the hidden page could not take the focus, so its page is brought to the
        // front first. If the parent is not a page of the tab widget, the call changes nothing.
        dialog.form.PageControl1->setCurrentWidget(control->parentWidget());
        control->setFocus();
        // The key goes to whatever has the focus, so it is sent only once the control really holds
        // it.
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == control; }, 2s));
        ASSERT_TRUE(keys({"Escape"}));
        EXPECT_TRUE(waitFor([&] { return !dialog.isVisible(); }, 3s));
        // Accepted tells the two ways out apart: QDialog's own handling of Esc rejects the dialog,
        // whereas the Exit1 action ends it with Accepted and stores the position.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(setupOptions().PositionX, dialog.x());
    }
}

TEST_F(DialogParts, ARepaintAfterAChangeLeavesTheFocusWhereTheUserHasIt) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    // The element type is spelled out because the three pointers are of different widget classes,
    // from which a plain braced list could not deduce a common type.
    for (QWidget* control : std::initializer_list<QWidget*>{
             dialog.form.CheckBox3, dialog.form.ScrollBar2, dialog.form.Button2}) {
        SCOPED_TRACE(control->objectName().toStdString());
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        // repaint() paints before it returns, so a focus change made while painting would show up
        // in the very next check.
        dialog.repaint();
        EXPECT_EQ(QApplication::focusWidget(), control);
    }
    // An option that rebuilds repaints as well.
    dialog.form.CheckBox5->setFocus();
    // Counted relative to this moment, so that rebuilds from creation do not matter; one click
    // must add exactly one.
    const int rebuilds = dialog.rebuildCount();
    dialog.form.CheckBox5->click();
    EXPECT_EQ(dialog.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(QApplication::focusWidget(), dialog.form.CheckBox5);
    // Shown again, the focus is on "Drucken", and Enter prints: it is the default button.
    showAgain(dialog);
    // Asks the dialog for its own focus child. QApplication::focusWidget() would also depend on
    // the window having become the active one again.
    EXPECT_TRUE(waitFor([&] { return dialog.focusWidget() == dialog.form.BitBtn2; }, 3s));
    EXPECT_TRUE(dialog.form.BitBtn2->isDefault());
}

TEST_F(DialogParts, ClickingACheckBoxWithTheMouseStillTicksIt) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    QCheckBox& box = *dialog.form.CheckBox5;
    // Eight pixels from the left edge, at half height, lies on the tick box itself. The point is
    // mapped to screen coordinates because the click is made on the desktop and not sent to the
    // widget.
    const QPoint at = box.mapToGlobal(QPoint(8, box.height() / 2));
    ASSERT_TRUE(clickAt(at.x(), at.y()));
    EXPECT_TRUE(waitFor([&] { return box.isChecked(); }, 3s));
    EXPECT_TRUE(setupOptions().Mirrored);
    // One rebuild comes from creation, the second from this click.
    EXPECT_EQ(dialog.rebuildCount(), 2);
}

TEST_F(DialogParts, ThePageChosenWithTheMouseComesBackAKeyboardChoiceDoesNot) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    QTabBar& tabs = *dialog.form.PageControl1->tabBar();
    // Tab indexes start at 0 while OptionsPage starts at 1, so clicking tab 1 must store 2.
    const QPoint tab = tabs.mapToGlobal(tabs.tabRect(1).center());
    ASSERT_TRUE(clickAt(tab.x(), tab.y()));
    ASSERT_TRUE(waitFor([&] { return setupOptions().OptionsPage == 2; }, 3s));
    EXPECT_EQ(dialog.form.PageControl1->currentIndex(), 1);

    // From the keyboard: the page changes, also across a repaint after a change, until the
    // dialog is shown again; the setting stays.
    tabs.setFocus();
    // Without the focus on the tab bar, the Left key would go to another control and the page
    // would stay as it is.
    ASSERT_TRUE(waitFor([&] { return tabs.hasFocus(); }, 2s));
    ASSERT_TRUE(keys({"Left"}));
    ASSERT_TRUE(waitFor([&] { return dialog.form.PageControl1->currentIndex() == 0; }, 3s));
    // The visible page is now the first, yet the option still names the second: a page reached by
    // keyboard is not stored.
    EXPECT_EQ(setupOptions().OptionsPage, 2);
    dialog.repaint();
    EXPECT_EQ(dialog.form.PageControl1->currentIndex(), 0);
    // Showing the dialog again applies the stored page 2, so index 1 returns and the keyboard
    // choice is dropped.
    showAgain(dialog);
    EXPECT_EQ(dialog.form.PageControl1->currentIndex(), 1);

    // The next dialog opens on the page chosen last with the mouse.
    dialog.form.Exit1->trigger();
    TMain1& next = createDialog();
    ASSERT_TRUE(showDialog());
    EXPECT_EQ(next.form.PageControl1->currentIndex(), 1);
    // The earlier tab bar belongs to the first dialog, so the new dialog's own one is fetched for
    // the click back to page 1.
    QTabBar& nextTabs = *next.form.PageControl1->tabBar();
    const QPoint back = nextTabs.mapToGlobal(nextTabs.tabRect(0).center());
    ASSERT_TRUE(clickAt(back.x(), back.y()));
    EXPECT_TRUE(waitFor([&] { return setupOptions().OptionsPage == 1; }, 3s));
}

TEST_F(DialogParts, OptionsPageOutsideOneAndTwoChangesNothing) {
    // 7 names no page. The dialog then opens on the design's first page, and showing it again
    // keeps whichever page is current instead of forcing one.
    setupOptions().OptionsPage = 7;
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    EXPECT_EQ(dialog.form.PageControl1->currentIndex(), 0);
    dialog.form.PageControl1->setCurrentIndex(1);
    showAgain(dialog);
    EXPECT_EQ(dialog.form.PageControl1->currentIndex(), 1);
}

TEST_F(DialogParts, CreationFromEveryStoredOptionRebuildsOnceAtTheEnd) {
    // The order matters: "PDF" is second, which is why the combo box is expected at index 1 below.
    printers_.names = {"Laser", "PDF"};
    // Made at the cycle, and built ahead while the options were still at their defaults.
    for (const bool builtAhead : {false, true}) {
        SCOPED_TRACE(builtAhead ? "built ahead" : "made at the cycle");
        // The dialog of the previous round goes first because its destruction saves the options;
        // resetting them beforehand would have it save the defaults instead.
        dialog_.reset();
        setupOptions() = defaultSetupOptions();
        // Built while the options still hold their defaults and before the changes below, so a
        // dialog made ahead has to pick up the new values when it is put to use.
        std::unique_ptr<TMain1> ahead = builtAhead ? TMain1::buildAhead(host_) : nullptr;
        SetupOptions& o = setupOptions();
        // The values are chosen to differ from the design, for example 3 copies against 1, a scale
        // of 40 against 100 and a bottom margin of 8 against 0. Setting the controls therefore
        // fires their change handlers, each a possible extra rebuild.
        o.Grayed = o.Inverted = o.ColorSwap = o.Mirrored = o.Framed = true;
        o.FrameSize = 4;
        o.Brightness = 20;
        o.Contrast = -10;
        o.Portrait = false;
        o.Landscape = true;
        o.Centered = o.Proportion = false;
        o.FullPage = true;
        o.Scaled = false;
        o.Date = o.Note = o.Info = true;
        o.ScaleSize = 40;
        o.Copies = 3;
        o.BMargin = 8;
        o.ClientArea = o.Cursor = o.CloseDialog = o.Direct = o.Confirm = true;
        o.Sound = o.AutoCopy = false;
        o.Delay = 8;
        o.Printer = "PDF";
        // A copy, while o refers to the live options. Handlers write to those during creation, so
        // comparing o with itself afterwards would prove nothing.
        const SetupOptions stored = o;
        // The counter runs on through both rounds, so only the difference is compared.
        const int busyBefore = ui_.busyPointerShownCount();
        TMain1& dialog =
            ahead ? createDialog(std::move(ahead), TMain1::Showing::WhenAsked) : createDialog();
        // However many controls changed while the options were applied, the picture is rebuilt
        // once, with the busy pointer shown once.
        EXPECT_EQ(dialog.rebuildCount(), 1);
        EXPECT_EQ(ui_.busyPointerShownCount() - busyBefore, 1);
        EXPECT_TRUE(host_.cycle().AdjustmentsLive);
        // The frame of 4 pixels is added on both sides: 1280 + 4 + 4 = 1288.
        EXPECT_EQ(dialog.workingPictures().shown().width(), 1280 + 8);
        // Every handler that fired wrote back what it was set from.
        const SetupOptions& now = setupOptions();
        EXPECT_EQ(now.Landscape, stored.Landscape);
        EXPECT_EQ(now.Portrait, stored.Portrait);
        EXPECT_EQ(now.FullPage, stored.FullPage);
        EXPECT_EQ(now.Scaled, stored.Scaled);
        EXPECT_EQ(now.Centered, stored.Centered);
        EXPECT_EQ(now.Date && now.Note && now.Info, true);
        EXPECT_EQ(now.ScaleSize, 40);
        EXPECT_EQ(now.Printer, "PDF");
        // The labels follow the stored numbers and no longer show the design's "00", "100 %" and
        // "0".
        EXPECT_EQ(dialog.form.StaticText2->text(), "3");
        EXPECT_EQ(dialog.form.StaticText3->text(), "40 %");
        EXPECT_EQ(dialog.form.StaticText7->text(), "8");
        EXPECT_EQ(dialog.form.ComboBox1->currentIndex(), 1);
        EXPECT_TRUE(dialog.form.Seconds8->isChecked());
        for (QAction* item :
             {dialog.form.ClientArea1, dialog.form.IncludeCursor1, dialog.form.CloseafterPrinting1,
              dialog.form.NoDialog1, dialog.form.NoConfirmonExit1})
            EXPECT_TRUE(item->isChecked()) << item->objectName().toStdString();
        EXPECT_FALSE(dialog.form.Sound1->isChecked());
        EXPECT_FALSE(dialog.form.AutocopytoClipBoard1->isChecked());
    }
}

TEST_F(DialogParts, AnErrorInAHandlerShowsTheErrorBoxAndTheDialogGoesOn) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    // SpeedButton7 opens the printer setup, which is now made to fail inside the click handler.
    printers_.failSetup = true;
    dialog.form.SpeedButton7->click();
    // Exactly one box, checked before the first entry is read on the next line.
    ASSERT_EQ(eventsOf(UiEvent::Kind::Error).size(), 1u);
    EXPECT_EQ(eventsOf(UiEvent::Kind::Error)[0].text, "Druckereinrichtung nicht erreichbar");
    EXPECT_TRUE(dialog.isVisible());
    dialog.form.CheckBox3->click();
    // The second rebuild, after the one at creation, shows that handlers still do their work once
    // an error has been reported.
    EXPECT_EQ(dialog.rebuildCount(), 2);
}

TEST_F(DialogParts, AnErrorWhileCreatingShowsTheErrorBoxAndTheDialogGoesOnAsFarAsItGot) {
    platform::FakeScreen failing(64, 48);
    failing.failCopies(true);
    // Declared after the fake screen, so it is destroyed before it and the reference it was given
    // stays valid. It has to be in place before the dialog is created, as creation is what copies
    // the screen.
    ScopedService<platform::Screen> installed(failing);
    TMain1& dialog = createDialog();
    ASSERT_EQ(eventsOf(UiEvent::Kind::Error).size(), 1u);
    EXPECT_FALSE(host_.cycle().AdjustmentsLive) << "the steps after the grab were skipped";
    EXPECT_EQ(dialog.rebuildCount(), 0);
    // The area was read from the fake screen before the copy failed, so 64 and not 1280 shows how
    // far creation got.
    EXPECT_EQ(dialog.screenArea().width(), 64);
    dialog_.reset(); // its destruction still arms the keys and saves
    EXPECT_TRUE(store_->keyExists(kSetupKey));
}

TEST_F(DialogParts, DestructionSavesAndPauses) {
    setupOptions().Inverted = true;
    createDialog();
    // Drops any pauses made during creation, so that the list below holds just those of the
    // destruction.
    system_.sleeps.clear();
    dialog_.reset();
    // One pause of 400, no more and no less.
    EXPECT_EQ(system_.sleeps, std::vector<int>{400});
    const std::string saved = readFile(settings::RegistryFile::defaultPath()).value_or("");
    EXPECT_NE(saved.find("\"Inverted\"=dword:00000001"), std::string::npos);

    // A dialog built ahead for a cycle that never came goes without either.
    std::unique_ptr<TMain1> ahead = TMain1::buildAhead(host_);
    // Changes the option away from what the file holds. If the unused dialog did save, the file
    // would differ; with the option unchanged, a needless save could go unnoticed.
    setupOptions().Inverted = false;
    system_.sleeps.clear();
    ahead.reset();
    EXPECT_TRUE(system_.sleeps.empty());
    EXPECT_EQ(readFile(settings::RegistryFile::defaultPath()).value_or(""), saved);
}

// ---- the About box --------------------------------------------------------------------

TEST_F(DialogParts, TheAboutBox) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "Über Kapturix v4.00");
    EXPECT_EQ(box.size(), QSize(348, 332));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(box.form.OKButton->isDefault());
    EXPECT_FALSE(box.form.ProgramIcon->pixmap().isNull());
    box.show();
    ASSERT_TRUE(waitFor([&] { return box.isVisible(); }, 3s));
    box.form.OKButton->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(DialogParts, TheDialogsLogoAndUeberOpenTheAboutBox) {
    TMain1& dialog = createDialog();
    // Both ways in have to open the same box, and the second round also shows that the dialog
    // still works after the first box was closed.
    for (const bool fromLogo : {true, false}) {
        SCOPED_TRACE(fromLogo ? "logo" : "menu");
        bool seen = false;
        // Registered before the click because the box is modal: the call that opens it does not
        // return until it is closed, so the closing must come from this callback.
        whenModal<TAboutBox>([&](TAboutBox& box) {
            seen = true;
            box.form.OKButton->click();
        });
        if (fromLogo)
            click(*dialog.form.Image2);
        else
            dialog.form.About1->trigger();
        // Checked after the opening call has returned; it stays false if no box came up.
        EXPECT_TRUE(seen);
    }
}

// A handler for mailto: and https: links in the test's own desktop folders that writes what
// it was given into a file.
class RecordingLinkHandler {
public:
    explicit RecordingLinkHandler(const TestEnvironment& environment)
        : record_(environment.root() + "/opened.txt") {
        const std::string script = environment.root() + "/record-link";
        // Appends one line per link, so several openings are kept in order. The %s format prints
        // the link literally, even if it contains percent signs or backslashes, and the quotes
        // keep a path with blanks in one piece.
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_ + "'\n");
        // Without the execute bit the desktop entry could not start the script.
        runCommand({"chmod", "755", script});
        // Declares the script as able to open both schemes; %u is replaced by the single link
        // being opened.
        writeFile(environment.dataHome() + "/applications/record-link.desktop",
                  "[Desktop Entry]\nType=Application\nName=Record link\nExec=" + script +
                      " %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/https;\n");
        // Makes the entry above the default for both schemes. It is referred to by its file name,
        // so the two must stay the same.
        writeFile(environment.configHome() + "/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/mailto=record-link.desktop\n"
                  "x-scheme-handler/https=record-link.desktop\n");
    }
    // Gives an empty string as long as nothing has been opened, which lets a test poll it before
    // the file exists.
    std::string opened() const { return readFile(record_).value_or(""); }

private:
    std::string record_;
};

TEST_F(DialogParts, TheAboutBoxLinksOpenWithTheDesktopsHandler) {
    // Has to be set up before the first link is opened, since the desktop looks up the handler at
    // that moment.
    RecordingLinkHandler handler(*environment_);
    TAboutBox box;
    box.EMailClick();
    box.HomePageClick();
    // The handler runs as a separate process, so its output is waited for. The whole file is
    // compared: two lines, the mail link with its mailto: prefix first and the home page second.
    EXPECT_TRUE(waitFor(
        [&] {
            return handler.opened() == std::string("mailto:") + TAboutBox::kEMailAddress + "\n" +
                                           TAboutBox::kHomePage + "\n";
        },
        5s))
        << handler.opened();
    // Opening a link that has a handler must neither beep nor show a message.
    EXPECT_TRUE(ui_.events().empty());
}

TEST_F(DialogParts, ALinkWithoutAHandlerBeepsAndSaysSo) {
    // The test's own folders register nothing; a browser variable could still answer.
    ScopedVariable noBrowser("BROWSER", "false");
    TAboutBox box;
    box.EMailClick();
    box.HomePageClick();
    // Built in a lambda that is called at once, so the finished list can be const. Each failed
    // link gives two events, first the beep and then the message with its single OK button.
    const std::vector<UiEvent> expected = [] {
        std::vector<UiEvent> events;
        for (const char* text : {"Could not Send E-Mail", "Could not find the URL"}) {
            UiEvent beep;
            beep.kind = UiEvent::Kind::Beep;
            beep.beep = platform::Beep::Exclamation;
            events.push_back(beep);
            UiEvent message;
            message.kind = UiEvent::Kind::Message;
            message.title = platform::kApplicationTitle;
            message.text = text;
            message.buttons = {platform::kOkButton};
            events.push_back(message);
        }
        return events;
    }();
    // Comparing the complete list also rules out extra events and a swapped order.
    EXPECT_EQ(ui_.events(), expected);
}

} // namespace
} // namespace kapturix::test
