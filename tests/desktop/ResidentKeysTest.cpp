// The resident's hotkeys on the headless desktop: the combinations, " Anhalten", the key query
// and the key functions.
#include "tests/desktop/ResidentDesktop.h"

using namespace kapturix;
using namespace kapturix::test;

TEST_F(Resident, PrintCapturesTheDesktopAndAltPrintTheActiveWindow) {
    start();
    expectCycle("Print", "desktop");
    expectCycle("alt+Print", "window");
}

struct KeyCase {
    const char* name;
    int32_t hotkey;
    int32_t function;
    std::string tooltip;
    std::vector<std::pair<std::string, std::string>> cycles; // combination, capture
    std::vector<std::string> ignored;                        // combinations left alone
};

class ResidentKeys : public Resident, public ::testing::WithParamInterface<KeyCase> {};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(ResidentKeys, CombinationsCaptureAsTheKeyFunctionSays) {
    const KeyCase& c = GetParam();
    storeSettings([&](SetupOptions& o) {
        o.Hotkey = c.hotkey;
        o.Hotkeyfunction = c.function;
        o.MSaveFolder = env_.root() + "/Bild.bmp"; // where the saving functions save
    });
    start();
    EXPECT_EQ(lastTooltip(), c.tooltip);
    for (const auto& [combination, capture] : c.cycles)
        expectCycle(combination, capture);
    for (const std::string& combination : c.ignored)
        expectNoCycleBefore(combination, c.cycles.front().first, c.cycles.front().second);
    // A lit Num Lock or Caps Lock leaves the keys working.
    ASSERT_TRUE(keys({"Num_Lock"}));
    ASSERT_TRUE(numLockOn());
    for (const auto& [combination, capture] : c.cycles)
        expectCycle(combination, capture);
    ASSERT_TRUE(keys({"Num_Lock", "Caps_Lock"}));
    ASSERT_TRUE(capsLockOn());
    expectCycle(c.cycles.front().first, c.cycles.front().second);
    ASSERT_TRUE(keys({"Caps_Lock"}));
}

INSTANTIATE_TEST_SUITE_P(
    Functions, ResidentKeys,
    ::testing::Values(
        KeyCase{"PrintFunction1",
                44,
                1,
                "Kapturix\u00ae v4.00 ** Druck ** ",
                {{"Print", "window"}, {"alt+Print", "desktop"}},
                {}},
        KeyCase{"PrintFunction4",
                44,
                4,
                "Kapturix\u00ae v4.00 ** Druck ** ",
                {{"Print", "desktop"}},
                {"alt+Print"}},
        KeyCase{"CustomQ",
                81,
                0,
                "Kapturix\u00ae v4.00 ** Strg+81 ** ",
                {{"ctrl+q", "desktop"}, {"ctrl+alt+q", "window"}},
                {"q", "Print"}},
        // Keypad 5 is grabbed by its key, so it works whatever Num Lock makes it send.
        KeyCase{"Keypad5",
                101,
                0,
                "Kapturix\u00ae v4.00 ** Strg+Num 5 ** ",
                {{"ctrl+KP_Begin", "desktop"}, {"ctrl+alt+KP_Begin", "window"}},
                {"KP_Begin"}},
        KeyCase{"F12Function3",
                123,
                3,
                "Kapturix\u00ae v4.00 ** Strg+F12 ** ",
                // Ctrl+Alt+F12 is the X server's own (it switches the virtual terminal).
                {{"ctrl+F12", "window"}},
                {"F12"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resident, FunctionFourLeavesAltPrintToOthers) {
    storeSettings([](SetupOptions& o) { o.Hotkeyfunction = 4; });
    start();
    EXPECT_FALSE(freeForOthers(kPrintKeysym));
    EXPECT_TRUE(freeForOthers(kPrintKeysym, XCB_MOD_MASK_1));
}

TEST_F(Resident, SuspendReleasesPrintAndResumeTakesItBack) {
    startPanel();
    start();
    EXPECT_FALSE(freeForOthers(kPrintKeysym));
    setSuspended(true);
    // The release is on its way to the X server once the check mark shows.
    EXPECT_TRUE(waitFor([] { return freeForOthers(kPrintKeysym); }, 3s));
    // Print goes to the program that takes it now, so never to the resident.
    {
        XClient other;
        ASSERT_TRUE(grabFor(other, kPrintKeysym));
        const size_t from = trace().size();
        ASSERT_TRUE(keys({"Print"}));
        EXPECT_TRUE(other.waitForKeyPress(5s)) << "Print did not reach the other program";
        EXPECT_TRUE(cyclesSince(from).empty());
    }

    const size_t from = trace().size();
    setSuspended(false);
    EXPECT_TRUE(waitForTrace("tooltip Kapturix\u00ae v4.00 ** Druck ** ", from));
    EXPECT_FALSE(freeForOthers(kPrintKeysym));
    expectCycle("Print", "desktop");
}

TEST_F(Resident, SuspendKeepsAnotherKeyButIgnoresIt) {
    storeSettings([](SetupOptions& o) { o.Hotkey = 81; });
    startPanel();
    start();
    setSuspended(true);
    EXPECT_FALSE(freeForOthers(kQKeysym, XCB_MOD_MASK_CONTROL));
    const size_t from = trace().size();
    ASSERT_TRUE(keys({"ctrl+q"}));
    // Lifted again, the same key captures: the press before it did not.
    setSuspended(false);
    expectCycle("ctrl+q", "desktop");
    EXPECT_EQ(cyclesSince(from), std::vector<std::string>{"cycle desktop"});
}

TEST_F(Resident, HotkeyWhileTheDialogIsOpenDoesNothing) {
    storeSettings([](SetupOptions& o) { o.Hotkey = 81; });
    start();
    const size_t from = trace().size();
    ASSERT_TRUE(keys({"ctrl+q"}));
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    ASSERT_TRUE(keys({"ctrl+q"}));
    ASSERT_TRUE(keys({"ctrl+alt+q"}));
    EXPECT_EQ(dialogs().size(), 1u);
    closeDialog();
    // The presses during the dialog left nothing behind: the next press is the next cycle.
    expectCycle("ctrl+q", "desktop");
    EXPECT_EQ(cyclesSince(from), (std::vector<std::string>{"cycle desktop", "cycle desktop"}));
}

TEST_F(Resident, PrintIsLeftToThePlatformWhileTheDialogIsOpen) {
    start();
    ASSERT_TRUE(keys({"Print"}));
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    EXPECT_TRUE(freeForOthers(kPrintKeysym));
    closeDialog();
    EXPECT_FALSE(freeForOthers(kPrintKeysym));
}

struct QueryCase {
    const char* pressed;     // xdotool key name
    std::string tooltip;     // the tooltip afterwards
    std::string combination; // what captures the desktop afterwards
};

TEST_F(Resident, KeyQueryOfTheDialogTakesTheFirstKeyPressed) {
    startPanel();
    start();
    const std::string print = "Kapturix\u00ae v4.00 ** Druck ** ";
    const QueryCase cases[] = {
        // Refused keys leave Print in force.
        {"F12", print, "Print"},
        {"Control_L", print, "Print"},
        {"KP_Begin", print, "Print"}, // keypad 5 without Num Lock
        {"q", "Kapturix\u00ae v4.00 ** Strg+81 ** ", "ctrl+q"},
        {"bracketleft", "Kapturix\u00ae v4.00 ** Strg+219 ** ", "ctrl+bracketleft"},
        {"F5", "Kapturix\u00ae v4.00 ** Strg+116 ** ", "ctrl+F5"},
    };
    std::string combination = "Print";
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.pressed);
        ASSERT_TRUE(keys({combination}));
        ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
        // Its last item, whose label shows the custom key: the query that it opens sets the
        // check mark afterwards.
        useDialogMenu({"Optionen", " Definition der Drucktaste ...", "#-1"}, false);
        ASSERT_TRUE(
            waitFor([] { return !findWindows("Drucktaste definieren", "kapturix").empty(); }, 5s));
        ASSERT_TRUE(waitUntilActive(findWindows("Drucktaste definieren", "kapturix").front()))
            << "the key query does not take the keyboard";
        ASSERT_TRUE(keys({c.pressed}));
        ASSERT_TRUE(waitFor(
            [] {
                for (WindowId box : findWindows("Kapturix", "kapturix"))
                    if (windowName(box) == "Kapturix")
                        return true;
                return false;
            },
            5s))
            << "no notice";
        ASSERT_TRUE(keys({"Return"})); // the notice's OK
        ASSERT_TRUE(
            waitFor([] { return findWindows("Drucktaste definieren", "kapturix").empty(); }, 5s));
        closeDialog();
        EXPECT_EQ(lastTooltip(), c.tooltip);
        expectCycle(c.combination, "desktop");
        combination = c.combination;
    }
}

TEST_F(Resident, KeyFunctionMenuTakesEffectAtOnceAndIsSaved) {
    startPanel();
    start();
    ASSERT_TRUE(keys({"Print"}));
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    EXPECT_TRUE(freeForOthers(kPrintKeysym)) << "Print is the platform's while the dialog is open";
    useDialogMenu(
        {"Optionen", " Funktion der Drucktaste ...", " Taste = ( Rechteck ausschneiden )"});
    EXPECT_FALSE(freeForOthers(kPrintKeysym));
    EXPECT_TRUE(freeForOthers(kPrintKeysym, XCB_MOD_MASK_1));
    closeDialog();
    // The destruction arms the keys first and saves afterwards.
    EXPECT_TRUE(waitFor(
        [&] {
            return readFile(settingsPath())
                       .value_or("")
                       .find("\"Hotkeyfunction\"=dword:00000004") != std::string::npos;
        },
        5s))
        << readFile(settingsPath()).value_or("");
    expectCycle("Print", "desktop");
    expectNoCycleBefore("alt+Print", "Print", "desktop");
}

TEST_F(Resident, KeyThatMovesToAnotherKeycodeIsGrabbedAgain) {
    storeSettings([](SetupOptions& o) { o.Hotkey = 81; });
    start();
    expectCycle("ctrl+q", "desktop");
    {
        MovedKey moved(kQKeysym);
        ASSERT_TRUE(moved.moved()) << "no free keycode to move Q to";
        expectCycleOnceTaken("ctrl+q", "desktop");
    }
    expectCycleOnceTaken("ctrl+q", "desktop");
}

TEST_F(Resident, AKeyHeldByAnotherClientIsToldOnceAndAnotherKeyOrTheFreedKeyIsTakenWhenChosen) {
    auto other = std::make_unique<XClient>();
    ASSERT_TRUE(grabFor(*other, kPrintKeysym));
    startPanel();
    start();
    const std::string told = "notice Druck ist nicht frei. | Andere Taste: \u00d6ffnen, "
                             "Optionen, Definition der Drucktaste ...";
    ASSERT_TRUE(waitForTrace(told, 0)) << "no notice about the key";
    waitForNoticeShownAndGone();
    EXPECT_EQ(lastTooltip(), "Kapturix\u00ae v4.00 ** Druck nicht verf\u00fcgbar ** ");
    // The other program gets Print; the combination the resident could have still works.
    expectNoCycleBefore("Print", "alt+Print", "window");
    // Each cycle arms the keys again, failing as before: that is not told again.
    EXPECT_EQ(notices(), std::vector<std::string>{told});

    chooseKeyInTheDialog(" Strg + F12");
    EXPECT_EQ(lastTooltip(), "Kapturix\u00ae v4.00 ** Strg+F12 ** ");
    expectCycle("ctrl+F12", "desktop");

    // The other program lets Print go; choosing it again takes it.
    other.reset();
    chooseKeyInTheDialog(" Druck");
    EXPECT_EQ(lastTooltip(), "Kapturix\u00ae v4.00 ** Druck ** ");
    expectCycle("Print", "desktop");
    EXPECT_EQ(notices(), std::vector<std::string>{told});
}

TEST_F(Resident, AKeyStillHeldWhenAnhaltenIsLiftedIsToldAgainAndTakenOnceFree) {
    auto other = std::make_unique<XClient>();
    ASSERT_TRUE(grabFor(*other, kPrintKeysym));
    startPanel();
    start();
    ASSERT_TRUE(waitFor([&] { return notices().size() == 1; }, 5s));
    waitForNoticeShownAndGone();
    setSuspended(true);
    setSuspended(false);
    ASSERT_TRUE(waitFor([&] { return notices().size() == 2; }, 5s)) << "not told again";
    waitForNoticeShownAndGone();

    other.reset();
    setSuspended(true);
    const size_t from = trace().size();
    setSuspended(false);
    EXPECT_TRUE(waitForTrace("tooltip Kapturix\u00ae v4.00 ** Druck ** ", from));
    expectCycle("Print", "desktop");
    EXPECT_EQ(notices().size(), 2u);
}

TEST_F(Resident, KeyFunctionTwoSavesEveryCaptureUnderTheNextFreeNumberWithoutAWindow) {
    const std::string folder = env_.root() + "/Bilder";
    ASSERT_TRUE(writeFile(folder + "/MeinBild1.gif", "a capture of another day"));
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 2;
        o.Direct = true;
        o.MSaveFolder = folder + "/MeinBild.gif";
    });
    // Each run begins its numbering at 1 and continues past the files already there. A file
    // only appears under its name when it is complete.
    for (const char* expected : {"/MeinBild2.gif", "/MeinBild3.gif"}) {
        SCOPED_TRACE(expected);
        start();
        const size_t from = trace().size();
        ASSERT_TRUE(keys({"Print"}));
        EXPECT_TRUE(waitFor([&] { return readFile(folder + expected).has_value(); }, 10s));
        EXPECT_EQ(readFile(folder + expected).value_or("").substr(0, 4), "GIF8");
        EXPECT_TRUE(waitForTrace("cycle desktop", from));
        EXPECT_TRUE(dialogs().empty());
        resident_->stop();
    }
    EXPECT_EQ(readFile(folder + "/MeinBild1.gif"), "a capture of another day");
}

TEST_F(Resident, KeyFunctionZeroWithoutADialogPrintsOneJobAndShowsNoWindow) {
    if (pdfDir().empty())
        GTEST_SKIP() << "the desktop has no printer";
    const std::string pdf = pdfPathForTitle("Kapturix v4.00 Bild");
    std::remove(pdf.c_str());
    storeSettings([](SetupOptions& o) {
        o.Hotkeyfunction = 0;
        o.Direct = true;
        o.Printer = "Default Printer";
    });
    start();
    const size_t from = trace().size();
    ASSERT_TRUE(keys({"Print"}));
    EXPECT_TRUE(waitForTrace("cycle desktop", from));
    EXPECT_TRUE(waitForPdf(pdf)) << "no job printed";
    EXPECT_TRUE(dialogs().empty());
}

// A second queue on the desktop's CUPS, printing where its PDF queue prints, for the life of
// the object.
class AddedQueue {
public:
    explicit AddedQueue(std::string name) : name_(std::move(name)) {
        // "device for PDF: cups-pdf:/kapturix-…"
        const CommandResult device = runCommand({"lpstat", "-v", "PDF"});
        const auto colon = device.out.find(": ");
        if (device.exitCode != 0 || colon == std::string::npos)
            return;
        std::string uri = device.out.substr(colon + 2);
        uri.erase(uri.find_last_not_of("\n") + 1);
        added_ = runCommand({"lpadmin", "-p", name_, "-E", "-v", uri, "-P",
                             "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"})
                     .exitCode == 0;
    }
    ~AddedQueue() { remove(); }

    bool added() const { return added_; }
    void remove() {
        if (added_)
            runCommand({"lpadmin", "-x", name_});
        added_ = false;
    }
    /// The jobs CUPS has completed on the queue.
    std::string completedJobs() const {
        return runCommand({"lpstat", "-W", "completed", "-o", name_}).out;
    }

private:
    std::string name_;
    bool added_ = false;
};

TEST_F(Resident, TheFirstDialogListsAPrinterAddedAfterStartAndTheNextOneNoLongerOnceRemoved) {
    if (pdfDir().empty())
        GTEST_SKIP() << "the desktop has no printer";
    storeSettings([](SetupOptions& o) { o.Printer = "Nachher"; });
    start();
    // The resident has asked CUPS while it waited, before the queue came.
    ASSERT_TRUE(waitForTrace("prepared", 0));
    AddedQueue queue("Nachher");
    ASSERT_TRUE(queue.added());

    size_t from = trace().size();
    ASSERT_TRUE(keys({"Print"}));
    EXPECT_TRUE(waitForTrace("printers Nachher, PDF, Default Printer; selected Nachher", from))
        << "the first dialog lacks the queue";
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    closeDialog();

    // Gone from the next dialog, and the stored printer that vanished is selected no more.
    queue.remove();
    from = trace().size();
    ASSERT_TRUE(keys({"Print"}));
    EXPECT_TRUE(waitForTrace("printers PDF, Default Printer; selected none", from))
        << "the next dialog still lists the removed queue";
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    closeDialog();
    const std::string stored = readFile(settingsPath()).value_or("");
    EXPECT_NE(stored.find("\"Printer\"=\"Nachher\""), std::string::npos)
        << "the stored choice is the user's until another is made";
}

TEST_F(Resident, APrintWithoutTheDialogGoesToTheStoredPrinterAddedAfterStart) {
    if (pdfDir().empty())
        GTEST_SKIP() << "the desktop has no printer";
    storeSettings([](SetupOptions& o) {
        o.Hotkeyfunction = 0;
        o.Direct = true;
        o.Printer = "Nachher";
    });
    start();
    ASSERT_TRUE(waitForTrace("prepared", 0));
    AddedQueue queue("Nachher");
    ASSERT_TRUE(queue.added());
    const size_t from = trace().size();
    ASSERT_TRUE(keys({"Print"}));
    EXPECT_TRUE(waitForTrace("cycle desktop", from));
    EXPECT_TRUE(
        waitFor([&] { return queue.completedJobs().find("Nachher-") != std::string::npos; }, 60s))
        << "no job completed on the stored printer";
}

TEST_F(Resident, KeyFunctionFiveCutsARectangleAtOnceAndSavesItBeforeTheDialogShows) {
    const std::string folder = env_.root() + "/Bilder";
    storeSettings([&](SetupOptions& o) {
        o.Hotkeyfunction = 5;
        o.MSaveFolder = folder + "/Ausschnitt.bmp";
    });
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    start();
    ASSERT_TRUE(keys({"Print"}));
    // The selection window comes at once, without the delay of the dialog's command.
    ASSERT_TRUE(waitFor([&] { return !selections().empty(); }, 5s));
    ASSERT_TRUE(waitUntilActive(selections().front())) << "the selection does not show";
    ASSERT_EQ(runCommand({"xdotool", "mousemove", "300", "200", "mousedown", "1"}).exitCode, 0);
    ASSERT_EQ(runCommand({"xdotool", "mousemove", "340", "230"}).exitCode, 0);
    ASSERT_EQ(runCommand({"xdotool", "mousemove", "380", "260"}).exitCode, 0);
    ASSERT_EQ(runCommand({"xdotool", "mouseup", "1"}).exitCode, 0);
    // The cut is saved while the dialog is made, so the file is there when it shows.
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 10s)) << "no dialog after the cut";
    const auto saved = readFile(folder + "/Ausschnitt1.bmp");
    ASSERT_TRUE(saved.has_value()) << "the cut was not saved before the dialog showed";
    ASSERT_GE(saved->size(), 26u);
    const auto le32 = [&](size_t at) {
        return int32_t(uint8_t((*saved)[at]) | uint8_t((*saved)[at + 1]) << 8 |
                       uint8_t((*saved)[at + 2]) << 16 | uint8_t((*saved)[at + 3]) << 24);
    };
    EXPECT_EQ(le32(18), 80); // width
    EXPECT_EQ(le32(22), 60); // height
    closeDialog();
}
