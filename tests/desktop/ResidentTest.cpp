// The resident on the headless desktop: its start and single instance, the end, the command line.
#include "tests/desktop/ResidentDesktop.h"

using namespace kapturix;
using namespace kapturix::test;

// Covers both sides of the single instance rule: the second copy must end by itself with 0, and
// the first must come through the attempt unchanged, still running, serving and showing one icon.
TEST_F(Resident, FirstStartShowsTheIconAndASecondCopyEndsAtOnce) {
    start();
    EXPECT_EQ(lastTooltip(), "Kapturix\u00ae v4.00 ** Druck ** ");
    ASSERT_TRUE(waitFor([&] { return icons().size() == 1; }, 10s)) << "the icon is not embedded";
    EXPECT_TRUE(readFile(settingsPath())) << "a first start writes the settings";

    // Started directly and not through start(), since this copy is expected to end. A copy still
    // running after 3 s yields no exit code, which does not compare equal to 0.
    ChildProcess second;
    ASSERT_TRUE(second.start({KAPTURIX_BINARY}));
    EXPECT_EQ(second.waitForExit(3s), 0);
    // One line says why nothing more happens.
    const std::string said = second.standardError();
    // rfind with position 0 can match only at the very beginning, so this is a prefix check that
    // leaves the display's name open.
    EXPECT_EQ(said.rfind("kapturix: Kapturix is already running on display ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The first one still serves, and keeps the one icon.
    expectCommandCycle({"--capture"}, "desktop");
    EXPECT_EQ(icons().size(), 1u);
    EXPECT_TRUE(resident_->running());

    // With a tray host the icon shows, and nothing is said about it.
    EXPECT_TRUE(waitForTrace("tray shown", 0, 10s));
    // Checked only after the tray line has come; earlier, an empty list would prove nothing about
    // a later notice.
    EXPECT_TRUE(notices().empty());
}

// The pages the process has mapped, in KiB.
long residentKib(pid_t pid) {
    // Read word by word: a line "Rss: 43210 kB" gives the field "Rss:" and then 43210. If the file
    // cannot be read the stream is empty, the loop never runs and the result is -1.
    std::istringstream rollup(
        readFile("/proc/" + std::to_string(pid) + "/smaps_rollup").value_or(""));
    for (std::string field; rollup >> field;) {
        long kib = 0;
        if (field == "Rss:" && rollup >> kib)
            return kib;
    }
    return -1;
}

// Measures the resident twice, once when its preparations are done and once after the first quiet
// spell, then checks that two more cycles work and that each is followed by a quiet spell of its
// own.
TEST_F(Resident, AQuietSpellGivesPagesBackAfterTheStartAndEachCycleWhichStillWorkAsBefore) {
    // Looks only at trace lines from the given index on, so the spell after the start cannot pass
    // for one after a cycle.
    const auto quietSince = [&](size_t from) { return !linesSince("quiet ", from).empty(); };
    start();
    ASSERT_TRUE(waitForTrace("prepared", 0, 10s));
    const long prepared = residentKib(resident_->pid());
    ASSERT_TRUE(waitFor([&] { return quietSince(0); }, 15s)) << "no quiet spell after the start";
    const long quiet = residentKib(resident_->pid());
    // The drop must exceed 5 MiB: with 60000 KiB prepared, the quiet figure has to be below 60000
    // - 5120 = 54880.
    EXPECT_LT(quiet, prepared - 5 * 1024) << prepared << " KiB prepared, " << quiet << " quiet";
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        // Taken before the key press, so that only a quiet line written after this point counts.
        const size_t from = trace().size();
        expectCycle("Print", "desktop");
        ASSERT_TRUE(waitFor([&] { return quietSince(from); }, 15s)) << "none after the cycle";
    }
    EXPECT_TRUE(resident_->running());
}

// Every case starts residents with and without XDG_RUNTIME_DIR against each other, in both orders.
// All of them must meet the same lock, whatever lies at the old place.
TEST_F(Resident, OneResidentPerUserAndDisplayWhicheverRuntimeVariablesAStartHas) {
    // Where a lock without a runtime folder used to be, which any local user can take first.
    const std::string oldLockPlace = env_.tmpDir() + "/kapturix-" + std::to_string(geteuid());
    const std::string elsewhere = env_.root() + "/elsewhere";
    // Each plant reports whether its setup worked, so a case that could not be prepared fails at
    // the assertion below instead of passing untested.
    const struct {
        const char* name;
        std::function<bool()> plant;
    } cases[] = {
        {"nothing planted", [] { return true; }},
        {"a file planted", [&] { return writeFile(oldLockPlace, "planted"); }},
        {"a link planted",
         [&] {
             return mkdir(elsewhere.c_str(), 0700) == 0 &&
                    symlink(elsewhere.c_str(), oldLockPlace.c_str()) == 0;
         }},
        {"a folder others can enter planted",
         [&] {
             // The mode is set by chmod because mkdir's own mode is cut by the umask: with 022, a
             // requested 0777 would become 0755 and others could not write there.
             return mkdir(oldLockPlace.c_str(), 0700) == 0 &&
                    chmod(oldLockPlace.c_str(), 0777) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // The error_code overload does not throw. Removing a link leaves its target alone, which
        // is why the folder it pointed to is removed separately.
        std::filesystem::remove_all(oldLockPlace, ignored);
        std::filesystem::remove_all(elsewhere, ignored);
        ASSERT_TRUE(c.plant());

        start(); // with XDG_RUNTIME_DIR
        ASSERT_TRUE(waitFor([&] { return icons().size() == 1; }, 10s));
        {
            // The variable is missing for every process started in this block, including the
            // resident started at its end. The third copy, after the block, has it again and so
            // tests the opposite pairing.
            ScopedVariable noRuntimeFolder("XDG_RUNTIME_DIR", std::nullopt);
            ChildProcess second;
            ASSERT_TRUE(second.start({KAPTURIX_BINARY}));
            EXPECT_EQ(second.waitForExit(3s), 0) << "a second resident runs";
            expectCommandCycle({"--capture"}, "desktop"); // the first one still serves
            EXPECT_EQ(icons().size(), 1u);

            // A killed resident leaves no lock behind.
            ASSERT_EQ(kill(resident_->pid(), SIGKILL), 0);
            // SIGKILL cannot be caught, so the resident has no chance to clean up; the start that
            // follows must succeed all the same. The expected code is 128 + 9 = 137.
            EXPECT_EQ(resident_->waitForExit(5s), 128 + SIGKILL);
            start(); // without XDG_RUNTIME_DIR
        }
        ChildProcess third;
        ASSERT_TRUE(third.start({KAPTURIX_BINARY}));
        EXPECT_EQ(third.waitForExit(3s), 0) << "a second resident runs";
        EXPECT_TRUE(resident_->running());
        resident_->stop();
        // The next round counts icons, so this one's must have gone first.
        ASSERT_TRUE(waitFor([&] { return icons().empty(); }, 5s));
    }
}

// With a plain file in the folder's place nothing can be created below it. The start must end with
// 1, unlike the 0 of a second copy that finds the resident running.
TEST_F(Resident, ALockThatCannotBeTakenIsReportedAndTheStartFails) {
    // A plain file where the settings folder, and so the lock, should be.
    ASSERT_TRUE(writeFile(env_.configHome() + "/kapturix", "not a folder"));
    // This local name hides the fixture's start() for the rest of the test.
    ChildProcess start;
    ASSERT_TRUE(start.start({KAPTURIX_BINARY}));
    EXPECT_EQ(start.waitForExit(5s), 1);
    const std::string error = start.standardError();
    EXPECT_EQ(error.rfind("kapturix: ", 0), 0u) << error;
    // The message has to name the path, so that the user can see what is in the way.
    EXPECT_NE(error.find(env_.configHome() + "/kapturix"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_TRUE(icons().empty());
}

// The oversized frame makes the dialog's creation fail. The order is checked for both ways to a
// dialog, the key and the icon, as each must show the box first and still reach the dialog.
TEST_F(Resident, AnErrorOfTheDialogsCreationShowsTheErrorBoxThenTheDialog) {
    storeSettings([](SetupOptions& o) {
        o.Framed = true;
        o.FrameSize = 10000;
    });
    start();
    // The search can also return windows whose title is not exactly \"Kapturix\", so the full name
    // is compared as well.
    const auto errorBoxes = [] {
        std::vector<WindowId> boxes;
        for (WindowId box : findWindows("Kapturix", "kapturix"))
            if (windowName(box) == "Kapturix")
                boxes.push_back(box);
        return boxes;
    };
    for (const char* how : {"Print", "open command"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "Print") {
            ASSERT_TRUE(keys({"Print"}));
        } else {
            auto centre = iconCentre();
            ASSERT_TRUE(centre) << "no icon in the tray";
            ASSERT_TRUE(clickAt(centre->first, centre->second, 1, 2));
        }
        ASSERT_TRUE(waitFor([&] { return !errorBoxes().empty(); }, 10s)) << "no error box";
        EXPECT_TRUE(dialogs().empty()) << "the dialog shows before the error box is closed";
        // Return goes to the active window, so the box is activated first.
        runCommand({"xdotool", "windowactivate", "--sync", std::to_string(errorBoxes().front())});
        ASSERT_TRUE(keys({"Return"}));
        ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 10s)) << "no dialog after the box";
        closeDialog();
    }
}

// Escape answers No and Return answers Yes. After No the resident must still capture; after Yes
// its keys, its icon and its lock must all be released.
TEST_F(Resident, ExitAnsweredNoKeepsRunningAndYesEndsEverything) {
    startPanel();
    start();
    useIconMenu(" Beenden");
    ASSERT_TRUE(waitFor([] { return !findWindows("Confirm", "kapturix").empty(); }, 5s));
    ASSERT_TRUE(keys({"Escape"}));
    EXPECT_FALSE(resident_->waitForExit(1s));
    expectCycle("Print", "desktop");

    // Read while the resident still runs: the item is needed after the exit, to ask the bus
    // whether it has gone.
    const auto item = trayItem();
    ASSERT_TRUE(item);
    useIconMenu(" Beenden");
    ASSERT_TRUE(waitFor([] { return !findWindows("Confirm", "kapturix").empty(); }, 5s));
    ASSERT_TRUE(keys({"Return"}));
    EXPECT_EQ(resident_->waitForExit(5s), 0);
    EXPECT_TRUE(freeForOthers(kPrintKeysym));
    EXPECT_TRUE(freeForOthers(kPrintKeysym, XCB_MOD_MASK_1));
    EXPECT_FALSE(onTheBus(*item)) << "the icon stays on the panel";

    // The lock went with it: the next start runs.
    start();
}

// Despite its name, Confirm = true turns the question off, so the menu item ends the resident
// without any answer.
TEST_F(Resident, ExitWithoutAskingWhileADialogIsOpenDestroysItAndSaves) {
    storeSettings([](SetupOptions& o) { o.Confirm = true; });
    startPanel();
    start();
    ASSERT_TRUE(keys({"Print"}));
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    // With the file deleted here, a settings file found after the exit can only come from a save
    // made while ending. The assertion also shows that there was one to delete.
    ASSERT_EQ(std::remove(settingsPath().c_str()), 0);
    useIconMenu(" Beenden");
    EXPECT_EQ(resident_->waitForExit(5s), 0);
    EXPECT_TRUE(readFile(settingsPath())) << "the dialog's destruction saves the settings";
}

// One key function with the command lines it accepts, each with the capture it must make, and
// those it must refuse.
struct CommandCase {
    int32_t function;
    std::vector<std::pair<std::vector<std::string>, std::string>> cycles; // arguments, capture
    std::vector<std::string> refused; // the hotkey a function does not have
};

TEST_F(Resident, CommandLineCaptureActsAsTheKeyOfEachKeyFunction) {
    // Functions 1 and 3 exchange the two captures, so their first hotkey takes the window; 4 and 5
    // have no second hotkey. The number is given as \"--capture=2\" and as a separate argument in
    // turn, and leaving it out means 1.
    const CommandCase cases[] = {
        {0, {{{"--capture"}, "desktop"}, {{"--capture=2"}, "window"}}, {}},
        {1, {{{"--capture=1"}, "window"}, {{"--capture", "2"}, "desktop"}}, {}},
        {2, {{{"--capture"}, "desktop"}, {{"--capture", "2"}, "window"}}, {}},
        {3, {{{"--capture"}, "window"}, {{"--capture=2"}, "desktop"}}, {}},
        {4, {{{"--capture"}, "desktop"}}, {"--capture=2"}},
        {5, {{{"--capture"}, "desktop"}}, {"--capture=2"}},
    };
    const std::string folder = env_.root() + "/Bilder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const CommandCase& c : cases) {
        SCOPED_TRACE("key function " + std::to_string(c.function));
        storeSettings([&](SetupOptions& o) {
            o.Hotkeyfunction = c.function;
            // A base name for each function keeps their files apart. Function 2 saves from
            // Bild2.bmp, so its two captures become Bild21.bmp and Bild22.bmp, and the check below
            // looks for the latter.
            o.MSaveFolder = folder + "/Bild" + std::to_string(c.function) + ".bmp";
        });
        start();
        for (const auto& [arguments, capture] : c.cycles)
            expectCommandCycle(arguments, capture);
        for (const std::string& argument : c.refused) {
            // The refusal must come without any capture, so cycles are counted from just before
            // the command.
            const size_t from = trace().size();
            const CommandResult result = command({argument});
            EXPECT_EQ(result.exitCode, 4);
            EXPECT_EQ(result.err, "kapturix: the key function has no hotkey 2\n");
            EXPECT_TRUE(cyclesSince(from).empty());
        }
        // The saving functions saved as the key would have.
        if (c.function == 2 || c.function == 3)
            EXPECT_TRUE(readFile(folder + "/Bild" + std::to_string(c.function) + "2.bmp"))
                << "the second capture was not saved";
        // A resident left running would make the next round's start a second copy, which ends at
        // once.
        resident_->stop();
    }
}

// The two refusals share exit code 4 and differ in their message. Once both causes are gone, the
// same command must capture again.
TEST_F(Resident, CommandLineCaptureIsRefusedWhileAnhaltenOrACycleHoldsTheResident) {
    startPanel();
    start();
    ASSERT_TRUE(keys({"Print"}));
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    // Taken once the dialog is open, so the cycle begun by Print is not counted among those the
    // refused commands might have caused.
    const size_t from = trace().size();
    CommandResult result = command({"--capture"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, "kapturix: Kapturix is busy with a capture\n");
    closeDialog();

    setSuspended(true);
    EXPECT_TRUE(waitFor([] { return freeForOthers(kPrintKeysym); }, 3s));
    result = command({"--capture", "2"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, "kapturix: Kapturix is paused (\" Anhalten\" is checked)\n");
    EXPECT_TRUE(cyclesSince(from).empty());

    setSuspended(false);
    expectCommandCycle({"--capture"}, "desktop");
}

TEST_F(Resident, CommandLineQuitAsksAsTheMenuDoesAndSaysWhenNoResidentRuns) {
    // Looks the box up afresh on each call, as waitFor needs; the result is empty while no
    // question is shown.
    const auto confirmBox = [] {
        const std::vector<WindowId> boxes = findWindows("Confirm", "kapturix");
        return boxes.empty() ? std::optional<WindowId>() : boxes.front();
    };
    start();
    // Escape has to come first: the resident survives it and can be asked again, while Return ends
    // it.
    for (const char* answer : {"Escape", "Return"}) {
        SCOPED_TRACE(answer);
        ChildProcess quit;
        ASSERT_TRUE(quit.start({KAPTURIX_BINARY, "--quit"}));
        ASSERT_TRUE(waitFor([&] { return confirmBox().has_value(); }, 5s)) << "no question";
        // An empty result means that the command is still running, here waiting for the user.
        EXPECT_FALSE(quit.waitForExit(200ms)) << "--quit did not wait for the answer";
        runCommand({"xdotool", "windowactivate", "--sync", std::to_string(*confirmBox())});
        ASSERT_TRUE(keys({answer}));
        if (std::string(answer) == "Escape") {
            EXPECT_EQ(quit.waitForExit(5s), 4);
            EXPECT_EQ(quit.standardError(),
                      "kapturix: the question to end Kapturix was answered No\n");
            EXPECT_FALSE(resident_->waitForExit(500ms));
            expectCommandCycle({"--capture"}, "desktop");
        } else {
            EXPECT_EQ(quit.waitForExit(5s), 0) << quit.standardError();
            EXPECT_EQ(quit.standardError(), "");
            EXPECT_EQ(resident_->waitForExit(5s), 0);
        }
    }

    // " Beenden ohne Abfrage": the resident ends without a question.
    storeSettings([](SetupOptions& o) { o.Confirm = true; });
    // The Yes above ended the previous resident, and this one starts with the new setting.
    start();
    EXPECT_EQ(command({"--quit"}).exitCode, 0);
    EXPECT_EQ(resident_->waitForExit(5s), 0);
    EXPECT_TRUE(icons().empty());

    // With no resident left both requests end with 3, which a script can tell from the 4 of a
    // refusal.
    for (const char* request : {"--quit", "--capture"}) {
        SCOPED_TRACE(request);
        const CommandResult result = command({request});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, "kapturix: no Kapturix resident is running\n");
    }
}

// Checks made on a headless desktop of their own, started by ResidentOnItsOwnDesktop.
class DISABLED_ResidentChild : public Resident {};

// Debian's openbox binds Print and Alt+Print to its screenshot command, as the big desktops
// bind them to their own tools.
TEST_F(DISABLED_ResidentChild, DesktopHoldsPrint) {
    startPanel();
    start();
    // Both keys are named in a single notice, not one notice each.
    const std::string told = "notice Druck, Alt+Druck sind nicht frei. | Andere Taste: "
                             "\u00d6ffnen, Optionen, Definition der Drucktaste ...";
    ASSERT_TRUE(waitForTrace(told, 0)) << "no notice about the keys";
    waitForNoticeShownAndGone();
    EXPECT_EQ(lastTooltip(), "Kapturix\u00ae v4.00 ** Druck, Alt+Druck nicht verf\u00fcgbar ** ");
    const size_t from = trace().size();
    ASSERT_TRUE(keys({"Print"}));                 // the window manager's command gets it
    expectCommandCycle({"--capture"}, "desktop"); // which a desktop's own binding may run

    // Opening the dialog from the tray to choose the key is a cycle too. It is the \"cycle desktop
    // tray\" expected below, between the command's cycle and that of Ctrl+F12.
    chooseKeyInTheDialog(" Strg + F12");
    EXPECT_EQ(lastTooltip(), "Kapturix\u00ae v4.00 ** Strg+F12 ** ");
    expectCycle("ctrl+F12", "desktop");
    EXPECT_EQ(notices(), std::vector<std::string>{told});
    // The key presses reach the resident in order, Print before Ctrl+F12: no cycle of Print
    // came before the last one.
    EXPECT_EQ(cyclesSince(from),
              (std::vector<std::string>{"cycle desktop", "cycle desktop tray", "cycle desktop"}));
}

TEST_F(DISABLED_ResidentChild, NoTrayHost) {
    // Lets the --quit at the end finish without a question.
    storeSettings([](SetupOptions& o) { o.Confirm = true; });
    start();
    EXPECT_TRUE(waitForTrace("tray missing", 0, 15s));
    EXPECT_TRUE(waitForTrace(
        std::string(kNoTrayNotice) + "Druck, kapturix --capture | Beenden: kapturix --quit", 0));
    waitForNoticeShownAndGone();
    expectCycle("Print", "desktop");

    // A tray host that comes later shows the icon; nothing more is said.
    ChildProcess trayer;
    ASSERT_TRUE(
        trayer.start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                      "--width", "200", "--heighttype", "pixel", "--height", "32", "--SetDockType",
                      "true", "--SetPartialStrut", "true", "--transparent", "false"}));
    EXPECT_TRUE(waitFor([&] { return icons().size() == 1; }, 10s)) << "the icon is not embedded";
    // Still the one notice about the missing tray, so the late icon added none.
    EXPECT_EQ(notices().size(), 1u);

    EXPECT_EQ(command({"--quit"}).exitCode, 0);
    EXPECT_EQ(resident_->waitForExit(5s), 0);
}

struct OwnDesktopCase {
    const char* check;  // the test of DISABLED_ResidentChild to run
    const char* option; // of scripts/headless-desktop
};

// Not derived from Resident: the resident runs inside the nested desktop, and this process only
// starts that run and judges its output.
class ResidentOnItsOwnDesktop : public ::testing::TestWithParam<OwnDesktopCase> {};

// GoogleTest finds this overload by the parameter's type and uses it in its messages; otherwise it
// would print the struct's raw bytes.
void PrintTo(const OwnDesktopCase& c, std::ostream* out) {
    *out << c.check;
}

// Runs this same test program again under the headless desktop script, filtered to the one check.
// The flag for disabled tests is needed because the DISABLED_ prefix keeps the check out of
// ordinary runs.
TEST_P(ResidentOnItsOwnDesktop, Check) {
    KAPTURIX_REQUIRE_DESKTOP();
    const OwnDesktopCase& c = GetParam();
    // The window manager's screenshot command writes into its working folder.
    TestEnvironment env;
    // Resolved here because /proc/self would mean another process once passed on. The absolute
    // path also stays valid after the change of folder.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The first argument after the script text becomes $0, the folder to enter; the rest are
    // \"$@\", the command. exec replaces the shell, so the exit code is the command's own.
    const CommandResult run =
        runCommand({"sh", "-c", "cd \"$0\" && exec \"$@\"", env.root(),
                    KAPTURIX_SOURCE_DIR "/scripts/headless-desktop", "run", "--no-printer",
                    "--no-sound", c.option, "--", self, "--gtest_also_run_disabled_tests",
                    std::string("--gtest_filter=DISABLED_ResidentChild.") + c.check},
                   180s);
    // The exit code alone is not enough: GoogleTest also returns 0 when the filter matches nothing
    // or the test is skipped, and then reports 0 tests passed.
    EXPECT_TRUE(run.exitCode == 0 && run.out.find("[  PASSED  ] 1 test") != std::string::npos)
        << "exit " << run.exitCode << "\n"
        << run.out << run.err;
}

// The check names are appended to the filter, so they must match the names of the
// DISABLED_ResidentChild tests exactly.
INSTANTIATE_TEST_SUITE_P(Desktops, ResidentOnItsOwnDesktop,
                         ::testing::Values(OwnDesktopCase{"DesktopHoldsPrint",
                                                          "--keep-print-bindings"},
                                           OwnDesktopCase{"NoTrayHost", "--no-tray"}),
                         [](const auto& info) { return std::string(info.param.check); });

TEST_F(Resident, CommandLineOfAnotherUserIsRefused) {
    if (geteuid() != 0 || runCommand({"setpriv", "--version"}).exitCode != 0)
        GTEST_SKIP() << "needs root and setpriv to act as another user";
    // A bus that lets every user connect, as a system-wide or shared bus may: the resident's
    // own check is all that stands between another user and the resident.
    char folderTemplate[] = "/tmp/kapturix-shared-bus-XXXXXX";
    ASSERT_TRUE(mkdtemp(folderTemplate));
    const std::string folder = folderTemplate;
    // mkdtemp creates the folder with mode 0700; the other user must be able to pass through it to
    // reach the socket.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(folder + "/bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + folder + R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"));
    ChildProcess bus;
    ASSERT_TRUE(bus.start(
        {"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + folder + "/bus.conf"}));
    // The socket's appearance shows that the daemon listens; before that there is nothing to chmod
    // or connect to.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder + "/bus"); }, 10s));
    // Connecting to a Unix socket needs write permission on it.
    ASSERT_EQ(chmod((folder + "/bus").c_str(), 0777), 0);
    const std::string address = "unix:path=" + folder + "/bus";
    {
        // Applies to the resident and to all commands started in this block, so they meet on the
        // shared bus.
        ScopedVariable shared("DBUS_SESSION_BUS_ADDRESS", address);
        start();
        const size_t from = trace().size();
        for (const char* request : {"--capture", "--quit"}) {
            SCOPED_TRACE(request);
            // Only the user, group and supplementary groups change. The environment is inherited,
            // so the command finds the same bus and gets as far as the resident's refusal.
            const CommandResult other = runCommand({"setpriv", "--reuid=65534", "--regid=65534",
                                                    "--clear-groups", KAPTURIX_BINARY, request});
            EXPECT_EQ(other.exitCode, 4) << other.err;
            EXPECT_EQ(other.err, "kapturix: Kapturix serves only the user who runs it\n");
        }
        EXPECT_TRUE(cyclesSince(from).empty());
        // No question on the screen shows that the foreign --quit was not acted upon.
        EXPECT_TRUE(findWindows("Confirm", "kapturix").empty());
        EXPECT_TRUE(resident_->running());
        expectCommandCycle({"--capture"}, "desktop"); // its own user is served
        // Stopped inside the block, while its bus is still there; the daemon and its folder go
        // afterwards.
        resident_->stop();
    }
    bus.stop();
    std::filesystem::remove_all(folder);
}
