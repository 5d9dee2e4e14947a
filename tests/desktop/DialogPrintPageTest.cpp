// The capture dialog's page "Druck Optionen" on the headless desktop: the printer list, the
// radio pairs, the check boxes, the displays and the prompts.
#include "tests/desktop/DialogPartsFixture.h"

namespace kapturix::test {
namespace {

// ---- the page "Druck Optionen" --------------------------------------------------------

TEST_F(DialogParts, ThePrinterListAndItsSelection) {
    // Expected index of the list's selection for a stored printer name. The entry "Default
    // Printer" is appended after the installed printers, so with Laser and PDF installed it has
    // index 2, and with none installed index 0. A name that no entry equals exactly gives -1, no
    // selection at all; "pdf" does not find "PDF".
    const struct {
        const char* name;
        std::vector<std::string> installed;
        std::string stored;
        int selected;
    } cases[] = {
        {"stored printer", {"Laser", "PDF", "Tinte"}, "PDF", 1},
        {"Default Printer is last", {"Laser", "PDF"}, "Default Printer", 2},
        {"two of the same name: the later one", {"PDF", "Laser", "PDF"}, "PDF", 2},
        {"case matters", {"Laser", "PDF"}, "pdf", -1},
        {"not installed", {"Laser"}, "Gone", -1},
        {"stored empty", {"Laser"}, "", -1},
        {"no printer installed", {}, "Default Printer", 0},
        {"no printer and another name", {}, "Laser", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the installed names and the stored printer have to be in place before
        // createDialog(), because the list is filled and its entry selected while the dialog is
        // created.
        printers_.names = c.installed;
        setupOptions().Printer = c.stored;
        TMain1& dialog = createDialog();
        QComboBox& list = *dialog.form.ComboBox1;
        // One entry more than there are printers, for "Default Printer". The test stops here on a
        // wrong count, as the checks below find their entries by position.
        ASSERT_EQ(size_t(list.count()), c.installed.size() + 1);
        for (size_t i = 0; i < c.installed.size(); ++i)
            EXPECT_EQ(list.itemText(int(i)).toStdString(), c.installed[i]);
        EXPECT_EQ(list.itemText(list.count() - 1), "Default Printer");
        EXPECT_EQ(list.currentIndex(), c.selected);
        // Also holds where nothing could be selected: the stored "Gone" stays in the settings
        // although the list shows -1.
        EXPECT_EQ(setupOptions().Printer, c.stored) << "creation does not store a printer";
    }
}

TEST_F(DialogParts, ChoosingAPrinterStoresItsEntry) {
    printers_.names = {"Laser", "PDF"};
    TMain1& dialog = createDialog();
    QComboBox& list = *dialog.form.ComboBox1;
    // Index 2 is the appended "Default Printer", which is stored by its text like a real printer.
    // Each index differs from the one before, so each round has to change the setting.
    for (const int index : {1, 2, 0}) {
        SCOPED_TRACE(index);
        // setCurrentIndex() alone does not emit activated(), which Qt reserves for a choice made
        // by the user. The test therefore moves the selection first and then emits the signal
        // itself.
        list.setCurrentIndex(index);
        emit list.activated(index);
        EXPECT_EQ(setupOptions().Printer, list.itemText(index).toStdString());
    }
}

TEST_F(DialogParts, RadioPairsComeOutConsistent) {
    // Each row reads in three groups of four: the settings before creation, the buttons
    // afterwards, the settings afterwards. In the third row all four settings start true;
    // Landscape and FullPage win, so the buttons quer and blatt are on and Portrait and Scaled end
    // up false.
    const struct {
        bool portrait, landscape, fullPage, scaled;
        bool hoch, quer, blatt, groesse; // the buttons afterwards
        bool portraitAfter, landscapeAfter, fullPageAfter, scaledAfter;
    } cases[] = {
        {true, false, false, true, true, false, false, true, true, false, false, true},
        {false, true, true, false, false, true, true, false, false, true, true, false},
        // Both set: the later one wins and its handler clears the other.
        {true, true, true, true, false, true, true, false, false, true, true, false},
        // Neither set: both buttons off, the settings as they were.
        {false, false, false, false, false, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.portrait) + std::to_string(c.landscape) +
                     std::to_string(c.fullPage) + std::to_string(c.scaled));
        // The settings are written before the dialog exists, since creation is what turns them
        // into button states and clears the loser of a pair.
        setupOptions().Portrait = c.portrait;
        setupOptions().Landscape = c.landscape;
        setupOptions().FullPage = c.fullPage;
        setupOptions().Scaled = c.scaled;
        TMain1& dialog = createDialog();
        // The numbering does not follow the order of the settings: RadioButton2 belongs to
        // Portrait and RadioButton1 to Landscape, while 3 and 4 are FullPage and Scaled.
        EXPECT_EQ(dialog.form.RadioButton2->isChecked(), c.hoch);
        EXPECT_EQ(dialog.form.RadioButton1->isChecked(), c.quer);
        EXPECT_EQ(dialog.form.RadioButton3->isChecked(), c.blatt);
        EXPECT_EQ(dialog.form.RadioButton4->isChecked(), c.groesse);
        EXPECT_EQ(setupOptions().Portrait, c.portraitAfter);
        EXPECT_EQ(setupOptions().Landscape, c.landscapeAfter);
        EXPECT_EQ(setupOptions().FullPage, c.fullPageAfter);
        EXPECT_EQ(setupOptions().Scaled, c.scaledAfter);
    }
}

TEST_F(DialogParts, RadioButtonsOfOnePairClearEachOtherOnly) {
    TMain1& dialog = createDialog();
    // click() runs the handler as a mouse click would. The four clicks below alternate between the
    // pairs, so each one can also show that it leaves the other pair alone.
    dialog.form.RadioButton1->click();
    EXPECT_TRUE(setupOptions().Landscape);
    EXPECT_FALSE(setupOptions().Portrait);
    EXPECT_FALSE(dialog.form.RadioButton2->isChecked());
    EXPECT_TRUE(dialog.form.RadioButton4->isChecked()) << "the other pair is not touched";
    dialog.form.RadioButton3->click();
    EXPECT_TRUE(setupOptions().FullPage);
    EXPECT_FALSE(setupOptions().Scaled);
    EXPECT_FALSE(dialog.form.RadioButton4->isChecked());
    EXPECT_TRUE(dialog.form.RadioButton1->isChecked());
    dialog.form.RadioButton4->click();
    EXPECT_TRUE(setupOptions().Scaled);
    EXPECT_FALSE(setupOptions().FullPage);
    dialog.form.RadioButton2->click();
    EXPECT_TRUE(setupOptions().Portrait);
    EXPECT_FALSE(setupOptions().Landscape);
}

TEST_F(DialogParts, CheckBoxesOfThePrintPageStoreTheirState) {
    // Pairs the object name of a check box with a reader of its setting. The reader takes the
    // options as an argument, so it fetches the current value each time it is called, before and
    // after a click.
    const struct {
        const char* name;
        std::function<bool(const SetupOptions&)> option;
    } cases[] = {
        {"CheckBox10", [](const SetupOptions& o) { return o.Centered; }},
        {"CheckBox11", [](const SetupOptions& o) { return o.Proportion; }},
        {"CheckBox13", [](const SetupOptions& o) { return o.Date; }},
        {"CheckBox14", [](const SetupOptions& o) { return o.Note; }},
        {"CheckBox15", [](const SetupOptions& o) { return o.Info; }},
    };
    TMain1& dialog = createDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = dialog.findChild<QCheckBox*>(c.name);
        // The starting state is taken from the box and not assumed, so the test does not depend on
        // the default of any option.
        const bool before = box->isChecked();
        EXPECT_EQ(c.option(setupOptions()), before) << "set from the setting";
        // The first click must store the opposite state and the second the original one. Both
        // directions are covered whatever the start, and the setting ends as it began.
        box->click();
        EXPECT_EQ(c.option(setupOptions()), !before);
        box->click();
        EXPECT_EQ(c.option(setupOptions()), before);
    }
}

TEST_F(DialogParts, DisplaysShowTheStoredValuesAndResetWhenClicked) {
    // Values that differ from what the reset clicks below give (1, 100 and 0), so that each reset
    // is visible. 250 lies above the scroll bar's maximum of 200 on purpose.
    setupOptions().Copies = 7;
    setupOptions().ScaleSize = 250;
    setupOptions().BMargin = 12;
    TMain1& dialog = createDialog();
    EXPECT_EQ(dialog.form.StaticText2->text(), "7");
    EXPECT_EQ(dialog.form.UpDown2->position(), 7);
    EXPECT_EQ(dialog.form.StaticText3->text(), "250 %") << "the stored value, beyond the bar";
    // The bar stops at its maximum, but that must not write back: the text and the setting keep
    // 250 until the user changes the scale.
    EXPECT_EQ(dialog.form.ScrollBar4->value(), 200);
    EXPECT_EQ(setupOptions().ScaleSize, 250);
    EXPECT_EQ(dialog.form.StaticText7->text(), "12");

    dialog.form.UpDown2->upButton()->click();
    EXPECT_EQ(dialog.form.StaticText2->text(), "8");
    EXPECT_EQ(setupOptions().Copies, 8);
    // A click on the display resets the number, the up-down position and the setting together; if
    // one were left behind, the next button click would count from the old value.
    click(*dialog.form.StaticText2);
    EXPECT_EQ(dialog.form.StaticText2->text(), "1");
    EXPECT_EQ(dialog.form.UpDown2->position(), 1);
    EXPECT_EQ(setupOptions().Copies, 1);
    dialog.form.UpDown2->downButton()->click();
    EXPECT_EQ(setupOptions().Copies, 1) << "1 is the lowest";

    click(*dialog.form.StaticText3);
    EXPECT_EQ(dialog.form.StaticText3->text(), "100 %");
    EXPECT_EQ(dialog.form.ScrollBar4->value(), 100);
    EXPECT_EQ(setupOptions().ScaleSize, 100);
    // The steps build on each other, starting from the 100 of the reset: 100 + 2 = 102, + 10 =
    // 112, - 2 = 110, then the minimum 10, which a further step down does not leave, and the
    // maximum 200. Their order therefore matters.
    const struct {
        QAbstractSlider::SliderAction action;
        int position;
    } steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 102}, {QAbstractSlider::SliderPageStepAdd, 112},
        {QAbstractSlider::SliderSingleStepSub, 110}, {QAbstractSlider::SliderToMinimum, 10},
        {QAbstractSlider::SliderSingleStepSub, 10},  {QAbstractSlider::SliderToMaximum, 200}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.position);
        // triggerAction() moves the bar as a key or a click on it would, with the bar's own step
        // sizes and limits.
        dialog.form.ScrollBar4->triggerAction(s.action);
        EXPECT_EQ(dialog.form.StaticText3->text(), QString::number(s.position) + " %");
        EXPECT_EQ(setupOptions().ScaleSize, s.position);
    }
    EXPECT_EQ(dialog.rebuildCount(), 1) << "the print scale rebuilds nothing";

    click(*dialog.form.StaticText7);
    EXPECT_EQ(dialog.form.StaticText7->text(), "0");
    EXPECT_EQ(setupOptions().BMargin, 0);
    // Each click adds 4, so click 25 reaches 100 and clicks 26 to 30 have to stay there.
    for (int i = 1; i <= 30; ++i) {
        dialog.form.UpDown3->upButton()->click();
        EXPECT_EQ(setupOptions().BMargin, std::min(4 * i, 100));
    }
    EXPECT_EQ(dialog.form.StaticText7->text(), "100");
}

TEST_F(DialogParts, FooterTextPromptKeepsWhateverIsTyped) {
    TMain1& dialog = createDialog();
    const std::string long200(200, 'f');
    // The answer is queued before the command, because the prompt takes it while trigger() is
    // still running.
    ui_.answerInput(long200);
    dialog.form.DefineFooterText1->trigger();
    ASSERT_EQ(eventsOf(UiEvent::Kind::Input).size(), 1u);
    const UiEvent prompt = eventsOf(UiEvent::Kind::Input)[0];
    EXPECT_EQ(prompt.title, "Fusszeile definieren");
    EXPECT_EQ(prompt.text, "Text eingeben (Max. 80 Zeichen)");
    // Nothing has been stored by this test yet, so the prompt proposes the default text.
    EXPECT_EQ(prompt.defaultText, kDefaultTextInfo);
    EXPECT_EQ(setupOptions().TextInfo, long200) << "nothing is cut at 80";
    EXPECT_EQ(dialog.form.CheckBox14->toolTip().toStdString(), long200);

    // No value means cancelled and leaves the text alone, whereas the empty string further down is
    // a real answer that clears the text and the tool tip.
    ui_.answerInput(std::nullopt); // Cancel
    dialog.form.DefineFooterText1->trigger();
    EXPECT_EQ(setupOptions().TextInfo, long200);
    ui_.answerInput(std::string());
    dialog.form.DefineFooterText1->trigger();
    EXPECT_EQ(setupOptions().TextInfo, "");
    EXPECT_TRUE(dialog.form.CheckBox14->toolTip().isEmpty());
}

TEST_F(DialogParts, PrinterSetUpIsForThePrinterThePrintRoutineWouldChoose) {
    printers_.names = {"Laser", "PDF"};
    // Index 2 is "Default Printer" and -1 is no selection; both ask for the set-up of the printer
    // with the empty name.
    const struct {
        int selected;
        std::string printer;
    } cases[] = {{0, "Laser"}, {1, "PDF"}, {2, ""}, {-1, ""}};
    TMain1& dialog = createDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // Only the selection moves here, activated() is not emitted, so the expected names follow
        // from the list's current index.
        dialog.form.ComboBox1->setCurrentIndex(c.selected);
        // Both records are emptied for each case, so comparing the whole vectors also proves that
        // one click opens exactly one set-up and waits exactly once.
        printers_.setups.clear();
        system_.sleeps.clear();
        dialog.form.SpeedButton7->click();
        EXPECT_EQ(printers_.setups, std::vector<std::string>{c.printer});
        EXPECT_EQ(system_.sleeps, std::vector<int>{100});
    }
}

} // namespace
} // namespace kapturix::test
