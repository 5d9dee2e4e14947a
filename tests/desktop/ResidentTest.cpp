// The resident on the headless desktop, driven as a user does: tray icon, menu, hotkeys, sound.
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace kapturix;
using namespace kapturix::test;

namespace {

constexpr const char* kDialogTitle = "Kapturix v4.00 *** FreeWare ***";
constexpr const char* kSelectionTitle = "Kapturix Rechteck";
constexpr const char* kInfoboxTitle = "Kapturix\u00ae v4.00      Information Meldund";
constexpr const char* kNoTrayNotice =
    "notice Kein Infobereich f\u00fcr das Kapturix-Symbol. | Aufnahme: ";
constexpr xcb_keysym_t kPrintKeysym = 0xff61;
constexpr xcb_keysym_t kQKeysym = 0x71;

// Moves a keysym to a keycode that had none, for the lifetime of the object.
class MovedKey {
public:
    explicit MovedKey(xcb_keysym_t keysym) : c_(xcb_connect(nullptr, nullptr)) {
        const std::optional<KeyboardMapping> mapping = keyboardMapping();
        if (!mapping || mapping->perKeycode <= 0)
            return;
        perKeycode_ = mapping->perKeycode;
        const int count = int(mapping->keysyms.size()) / perKeycode_;
        for (int keycode = 0; keycode < count; ++keycode) {
            const xcb_keysym_t* row = mapping->keysyms.data() + keycode * perKeycode_;
            if (!from_ && row[0] == keysym) {
                from_ = xcb_keycode_t(mapping->minKeycode + keycode);
                original_.assign(row, row + perKeycode_);
            }
            if (std::all_of(row, row + perKeycode_, [](xcb_keysym_t k) { return k == 0; }))
                to_ = xcb_keycode_t(mapping->minKeycode + keycode); // the last empty one
        }
        if (!from_ || !to_)
            return;
        set(from_, std::vector<xcb_keysym_t>(perKeycode_, 0));
        set(to_, original_);
        moved_ = true;
    }

    ~MovedKey() {
        if (moved_) {
            set(to_, std::vector<xcb_keysym_t>(perKeycode_, 0));
            set(from_, original_);
        }
        xcb_disconnect(c_);
    }

    bool moved() const { return moved_; }

private:
    void set(xcb_keycode_t keycode, const std::vector<xcb_keysym_t>& keysyms) {
        xcb_request_check(c_, xcb_change_keyboard_mapping_checked(
                                  c_, 1, keycode, uint8_t(perKeycode_), keysyms.data()));
    }

    xcb_connection_t* c_;
    int perKeycode_ = 0;
    xcb_keycode_t from_ = 0;
    xcb_keycode_t to_ = 0;
    std::vector<xcb_keysym_t> original_;
    bool moved_ = false;
};

// Grabs the key with exactly those modifiers for `client`; false when someone else holds it.
bool grabFor(XClient& client, xcb_keysym_t keysym, uint16_t modifiers = 0) {
    const xcb_keycode_t keycode = keycodeFor(keysym);
    return keycode && client.grabKey(keycode, modifiers) == 0;
}

// Whether another client could take the key now, the resident holding none of it.
bool freeForOthers(xcb_keysym_t keysym, uint16_t modifiers = 0) {
    XClient other;
    return grabFor(other, keysym, modifiers);
}

bool keys(const std::vector<std::string>& names) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), names.begin(), names.end());
    return runCommand(argv).exitCode == 0;
}

// Num Lock sits on Mod2 in the headless desktop's keyboard map.
bool numLockOn() {
    return modifierState() & XCB_MOD_MASK_2;
}

bool capsLockOn() {
    return modifierState() & XCB_MOD_MASK_LOCK;
}

// Whether the point lies on the window or the frame the window manager put around it.
bool frameContains(WindowId window, std::pair<int, int> point) {
    const auto rect = rootGeometry(window);
    if (!rect)
        return false;
    const FrameExtents frame = frameExtents(window).value_or(FrameExtents{});
    const int left = rect->x - frame.left;
    const int top = rect->y - frame.top;
    const int right = rect->x + rect->width + frame.right;
    const int bottom = rect->y + rect->height + frame.bottom;
    return point.first >= left && point.first < right && point.second >= top &&
           point.second < bottom;
}

// One resident process with its own home, settings and trace.
class Resident : public ::testing::Test {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        tracePath_ = env_.root() + "/trace.txt";
        setenv("KAPTURIX_TRACE_FILE", tracePath_.c_str(), 1);
    }

    void TearDown() override {
        if (numLockOn())
            keys({"Num_Lock"});
        if (capsLockOn())
            keys({"Caps_Lock"});
        if (resident_)
            resident_->stop();
        if (panel_)
            panel_->stop();
        unsetenv("KAPTURIX_TRACE_FILE");
    }

    /// Stores a complete settings key made from the defaults and `change`.
    void storeSettings(const std::function<void(SetupOptions&)>& change) {
        settings::RegistryFile store(settings::RegistryFile::defaultPath());
        platform::ScopedService<settings::SettingsStore> installed(store);
        setupOptions() = defaultSetupOptions();
        change(setupOptions());
        SaveSetupOptions();
    }

    std::string settingsPath() const { return env_.configHome() + "/kapturix/user.reg"; }

    /// Starts a new resident process and waits until it is ready.
    void start() {
        const size_t from = trace().size();
        resident_ = std::make_unique<ChildProcess>();
        ASSERT_TRUE(resident_->start({KAPTURIX_BINARY}));
        ASSERT_TRUE(waitForTrace("ready", from, 15s)) << resident_->standardError();
    }

    std::vector<std::string> trace() const {
        std::vector<std::string> lines;
        std::istringstream text(readFile(tracePath_).value_or(""));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    /// Waits until `line` shows up in the trace at or after line number `from`.
    bool waitForTrace(const std::string& line, size_t from, Milliseconds timeout = 5s) {
        return waitFor(
            [&] {
                const std::vector<std::string> lines = trace();
                for (size_t i = from; i < lines.size(); ++i)
                    if (lines[i] == line)
                        return true;
                return false;
            },
            timeout);
    }

    /// The cycles the trace shows from line number `from` on.
    std::vector<std::string> cyclesSince(size_t from) const {
        std::vector<std::string> cycles;
        const std::vector<std::string> lines = trace();
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind("cycle ", 0) == 0)
                cycles.push_back(lines[i]);
        return cycles;
    }

    /// The dialogs on the screen: the next cycle's dialog waits with its window unmapped.
    std::vector<WindowId> dialogs() const {
        std::vector<WindowId> shown = findWindows(kDialogTitle, "kapturix");
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [](WindowId window) { return !isViewable(window); }),
                    shown.end());
        return shown;
    }
    std::vector<WindowId> selections() const { return findWindows(kSelectionTitle, "kapturix"); }

    /// Starts a panel as the big desktops have it: it shows the resident's icon as a
    /// StatusNotifierItem and the dialog's menu bar as a global menu, both of whose menus it
    /// drives over com.canonical.dbusmenu. Call it before start(); the XEmbed tray then stays
    /// empty.
    void startPanel() {
        panel_ = std::make_unique<ChildProcess>();
        // Debian's interpreter, which has the python3-dbus and python3-gi packages.
        ASSERT_TRUE(
            panel_->start({"/usr/bin/python3", KAPTURIX_STATUS_NOTIFIER_WATCHER, "--menus"}));
        ASSERT_TRUE(waitFor([&] { return panelLines().size() == 1; }, 10s))
            << panel_->standardError();
    }

    /// The panel's complete output lines, the first being "ready".
    std::vector<std::string> panelLines() const {
        std::vector<std::string> lines;
        const std::string out = panel_ ? panel_->standardOutput() : std::string();
        std::istringstream text(out.substr(0, out.rfind('\n') + 1));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    /// The bus name of the icon the resident last registered with the panel; waits for the
    /// first registration.
    std::optional<std::string> trayItem() const {
        std::optional<std::string> item;
        // A resident on a loaded machine may register its item after it has said "ready".
        waitFor(
            [&] {
                for (const std::string& line : panelLines())
                    if (line.rfind("item ", 0) == 0)
                        item = line.substr(5);
                return item.has_value();
            },
            10s);
        return item;
    }

    /// The bus name and object path of the menu bar last registered for `window`.
    std::optional<std::pair<std::string, std::string>> menuBarOf(WindowId window) const {
        std::optional<std::pair<std::string, std::string>> menu;
        const std::string prefix = "window " + std::to_string(window) + " ";
        for (const std::string& line : panelLines())
            if (line.rfind(prefix, 0) == 0) {
                std::istringstream fields(line.substr(prefix.size()));
                std::string service, path;
                fields >> service >> path;
                menu = std::make_pair(service, path);
            }
        return menu;
    }

    /// Runs the panel's menu client on the menu `path` of `service` (see dbusmenu-click.py).
    static CommandResult menuClient(const std::string& service, const std::string& path,
                                    const std::string& what,
                                    const std::vector<std::string>& labels) {
        std::vector<std::string> argv = {"/usr/bin/python3", KAPTURIX_DBUSMENU_CLICK, service, path,
                                         what};
        argv.insert(argv.end(), labels.begin(), labels.end());
        return runCommand(argv);
    }

    /// Clicks the item that `labels` lead to in the menu, as the panel does.
    static ::testing::AssertionResult clickMenu(const std::string& service, const std::string& path,
                                                const std::vector<std::string>& labels) {
        const CommandResult click = menuClient(service, path, "click", labels);
        if (click.exitCode != 0)
            return ::testing::AssertionFailure()
                   << "clicking " << labels.back() << ": " << click.err;
        return ::testing::AssertionSuccess();
    }

    /// Waits until the checkable item that `labels` lead to shows `checked`: the resident
    /// has then run the item's handler, which runs as its check mark changes.
    static ::testing::AssertionResult waitForCheckMark(const std::string& service,
                                                       const std::string& path,
                                                       const std::vector<std::string>& labels,
                                                       bool checked) {
        std::string last;
        if (waitFor(
                [&] {
                    const CommandResult state = menuClient(service, path, "state", labels);
                    last = state.out + state.err;
                    return state.exitCode == 0 && state.out == (checked ? "1\n" : "0\n");
                },
                5s, 50ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << labels.back() << " is not "
                                             << (checked ? "checked" : "unchecked") << ": " << last;
    }

    /// Clicks `item` in the icon's menu on the panel.
    void useIconMenu(const std::string& item) {
        const auto service = trayItem();
        ASSERT_TRUE(service) << "the icon is not on the panel";
        ASSERT_TRUE(clickMenu(*service, "item", {item}));
    }

    /// Checks or unchecks " Anhalten" in the icon's menu and waits until the resident has
    /// acted on it.
    void setSuspended(bool suspended) {
        const auto service = trayItem();
        ASSERT_TRUE(service) << "the icon is not on the panel";
        ASSERT_TRUE(waitForCheckMark(*service, "item", {kSuspendItem}, !suspended));
        ASSERT_TRUE(clickMenu(*service, "item", {kSuspendItem}));
        ASSERT_TRUE(waitForCheckMark(*service, "item", {kSuspendItem}, suspended));
    }

    /// Clicks the item that `labels` lead to in the menu bar of the open dialog, on the panel.
    /// A checkable item is waited for until it is checked.
    void useDialogMenu(const std::vector<std::string>& labels, bool checkable = true) {
        ASSERT_FALSE(dialogs().empty());
        const WindowId dialog = dialogs().front();
        ASSERT_TRUE(waitFor([&] { return menuBarOf(dialog).has_value(); }, 5s))
            << "the dialog's menu bar is not on the panel";
        const auto [service, path] = *menuBarOf(dialog);
        ASSERT_TRUE(clickMenu(service, path, labels));
        if (checkable) {
            ASSERT_TRUE(waitForCheckMark(service, path, labels, true));
        }
    }

    /// Waits until `window` can be seen and has the keyboard focus.
    static bool waitUntilActive(WindowId window) {
        return waitFor([&] { return isViewable(window) && activeWindow() == window; }, 5s);
    }

    /// Presses `combination` and expects a cycle of `kind` with its dialog, then closes it.
    /// The rectangle selection of the cutting key functions comes first; it is closed without
    /// a cut, as a user may.
    void expectCycle(const std::string& combination, const std::string& kind) {
        expectCycleAfter([&] { return keys({combination}); }, combination, kind);
    }

    /// Runs the program with `arguments`, expects it to end with status 0 and a cycle of
    /// `kind` with its dialog, then closes it.
    void expectCommandCycle(const std::vector<std::string>& arguments, const std::string& kind) {
        std::string shown = "kapturix";
        for (const std::string& argument : arguments)
            shown += " " + argument;
        expectCycleAfter(
            [&] {
                const CommandResult result = command(arguments);
                EXPECT_EQ(result.exitCode, 0) << shown << ": " << result.err;
                EXPECT_EQ(result.err, "") << shown;
                return result.exitCode == 0;
            },
            shown, kind);
    }

    /// `press`, then the cycle of `kind` that it starts, as expectCycle.
    void expectCycleAfter(const std::function<bool()>& press, const std::string& what,
                          const std::string& kind) {
        const size_t from = trace().size();
        ASSERT_TRUE(press()) << what;
        EXPECT_TRUE(waitForTrace("cycle " + kind, from)) << what;
        ASSERT_TRUE(waitFor([&] { return !dialogs().empty() || !selections().empty(); }, 5s))
            << "nothing after " << what;
        for (WindowId selection : selections()) {
            EXPECT_TRUE(waitUntilActive(selection)) << "the selection does not take the keyboard";
            runCommand({"xdotool", "windowactivate", "--sync", std::to_string(selection)});
            keys({"alt+F4"});
        }
        ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s)) << "no dialog after " << what;
        closeDialog();
    }

    /// Runs the program with `arguments` to its end.
    static CommandResult command(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {KAPTURIX_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv, 10s);
    }

    /// The notices the resident has shown, as the trace has them.
    std::vector<std::string> notices() const {
        std::vector<std::string> shown;
        for (const std::string& line : trace())
            if (line.rfind("notice ", 0) == 0)
                shown.push_back(line);
        return shown;
    }

    /// Waits until the notification box shows and has gone again, so that it no longer
    /// takes the focus from what the test does next.
    void waitForNoticeShownAndGone() {
        const auto shown = [] {
            for (WindowId box : findWindows(kInfoboxTitle, "kapturix"))
                if (isViewable(box))
                    return true;
            return false;
        };
        EXPECT_TRUE(waitFor(shown, 10s)) << "the notification box does not show";
        EXPECT_TRUE(waitFor([&] { return !shown(); }, 15s)) << "the notification box stays";
    }

    /// Opens the dialog from the icon, picks `key` of " Definition der Drucktaste ..." in its
    /// menu on the panel and closes the dialog again.
    void chooseKeyInTheDialog(const std::string& key) {
        openFromIcon();
        useDialogMenu({"Optionen", " Definition der Drucktaste ...", key});
        closeDialog();
    }

    /// Presses `combination`, which the resident is to leave alone, then `probe`, which is to
    /// start a cycle of `kind`: the keys reach the resident in the order pressed, so that
    /// cycle is the only one since `combination`.
    void expectNoCycleBefore(const std::string& combination, const std::string& probe,
                             const std::string& kind) {
        const size_t from = trace().size();
        ASSERT_TRUE(keys({combination}));
        expectCycle(probe, kind);
        EXPECT_EQ(cyclesSince(from), std::vector<std::string>{"cycle " + kind}) << combination;
    }

    /// Presses `combination` until the cycle of `kind` comes, as a user presses a key again
    /// when the resident has not yet taken it, and expects its dialog, then closes it.
    void expectCycleOnceTaken(const std::string& combination, const std::string& kind) {
        expectCycleAfter(
            [&] {
                const size_t from = trace().size();
                return waitFor(
                    [&] {
                        return keys({combination}) && waitForTrace("cycle " + kind, from, 500ms);
                    },
                    10s, 1ms);
            },
            combination, kind);
    }

    /// Escape on the dialog, as a user presses it again when the first press went to the
    /// info box of a save, which brings itself to the front while it shows.
    void closeDialog() {
        for (int attempt = 0; attempt < 3 && !dialogs().empty(); ++attempt) {
            for (WindowId dialog : dialogs())
                runCommand({"xdotool", "windowactivate", "--sync", std::to_string(dialog)});
            keys({"Escape"});
            waitFor([&] { return dialogs().empty(); }, 2s);
        }
        ASSERT_TRUE(dialogs().empty()) << "the dialog stays";
        ASSERT_TRUE(waitForTrace("tooltip " + lastTooltip(), trace().size() - 1));
    }

    std::string lastTooltip() const {
        std::string tooltip;
        for (const std::string& line : trace())
            if (line.rfind("tooltip ", 0) == 0)
                tooltip = line.substr(8);
        return tooltip;
    }

    /// The resident's windows embedded in the tray.
    std::vector<WindowId> icons() const { return trayIconsOf("kapturix"); }

    std::optional<std::pair<int, int>> iconCentre() {
        if (!waitFor([&] { return icons().size() == 1; }, 10s))
            return std::nullopt;
        auto rect = rootGeometry(icons().front());
        if (!rect || rect->width <= 0)
            return std::nullopt;
        return std::make_pair(rect->x + rect->width / 2, rect->y + rect->height / 2);
    }

    /// Double-clicks the icon, or activates it on the panel, and expects the open command's
    /// cycle and its dialog.
    void openFromIcon() {
        if (panel_) {
            const auto service = trayItem();
            ASSERT_TRUE(service) << "the icon is not on the panel";
            const size_t from = trace().size();
            ASSERT_EQ(activateItem(*service), 0);
            EXPECT_TRUE(waitForTrace("cycle desktop tray", from));
            ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
            return;
        }
        auto centre = iconCentre();
        ASSERT_TRUE(centre) << "no icon in the tray";
        const size_t from = trace().size();
        ASSERT_TRUE(clickAt(centre->first, centre->second, 1, 2));
        EXPECT_TRUE(waitForTrace("cycle desktop tray", from));
        ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    }

    /// The panel's primary click on the item `service`; the exit code of the call.
    static int activateItem(const std::string& service) {
        return runCommand({"dbus-send", "--session", "--type=method_call", "--dest=" + service,
                           "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                           "int32:640", "int32:1000"})
            .exitCode;
    }

    /// Whether some program holds the bus name `service`.
    static bool onTheBus(const std::string& service) {
        const CommandResult owner = runCommand(
            {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + service});
        return owner.out.find("boolean true") != std::string::npos;
    }

    /// The resident's menus that can be seen: its windows that no window manager frames,
    /// outside the tray and other than tooltips.
    static std::vector<WindowId> popups() {
        std::vector<WindowId> shown;
        const auto panel = trayPanel();
        for (WindowId window : findWindows("", "kapturix"))
            if (isViewable(window) && isOverrideRedirect(window) &&
                !(panel && isDescendantOf(window, *panel)) &&
                !hasWindowType(window, "_NET_WM_WINDOW_TYPE_TOOLTIP"))
                shown.push_back(window);
        return shown;
    }

    static constexpr const char* kSuspendItem = " Anhalten";

    TestEnvironment env_;
    std::unique_ptr<ChildProcess> resident_;
    std::unique_ptr<ChildProcess> panel_;
    std::string tracePath_;
};

} // namespace

TEST_F(Resident, FirstStartShowsTheIconAndASecondCopyEndsAtOnce) {
    start();
    EXPECT_EQ(lastTooltip(), "Kapturix\u00ae v4.00 ** Druck ** ");
    ASSERT_TRUE(waitFor([&] { return icons().size() == 1; }, 10s)) << "the icon is not embedded";
    EXPECT_TRUE(readFile(settingsPath())) << "a first start writes the settings";

    ChildProcess second;
    ASSERT_TRUE(second.start({KAPTURIX_BINARY}));
    EXPECT_EQ(second.waitForExit(3s), 0);
    // One line says why nothing more happens.
    const std::string said = second.standardError();
    EXPECT_EQ(said.rfind("kapturix: Kapturix is already running on display ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The first one still serves, and keeps the one icon.
    expectCommandCycle({"--capture"}, "desktop");
    EXPECT_EQ(icons().size(), 1u);
    EXPECT_TRUE(resident_->running());

    // With a tray host the icon shows, and nothing is said about it.
    EXPECT_TRUE(waitForTrace("tray shown", 0, 10s));
    EXPECT_TRUE(notices().empty());
}

TEST_F(Resident, OneResidentPerUserAndDisplayWhicheverRuntimeVariablesAStartHas) {
    // Where a lock without a runtime folder used to be, which any local user can take first.
    const std::string oldLockPlace = env_.tmpDir() + "/kapturix-" + std::to_string(geteuid());
    const std::string elsewhere = env_.root() + "/elsewhere";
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
             return mkdir(oldLockPlace.c_str(), 0700) == 0 &&
                    chmod(oldLockPlace.c_str(), 0777) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        std::filesystem::remove_all(oldLockPlace, ignored);
        std::filesystem::remove_all(elsewhere, ignored);
        ASSERT_TRUE(c.plant());

        start(); // with XDG_RUNTIME_DIR
        ASSERT_TRUE(waitFor([&] { return icons().size() == 1; }, 10s));
        {
            ScopedVariable noRuntimeFolder("XDG_RUNTIME_DIR", std::nullopt);
            ChildProcess second;
            ASSERT_TRUE(second.start({KAPTURIX_BINARY}));
            EXPECT_EQ(second.waitForExit(3s), 0) << "a second resident runs";
            expectCommandCycle({"--capture"}, "desktop"); // the first one still serves
            EXPECT_EQ(icons().size(), 1u);

            // A killed resident leaves no lock behind.
            ASSERT_EQ(kill(resident_->pid(), SIGKILL), 0);
            EXPECT_EQ(resident_->waitForExit(5s), 128 + SIGKILL);
            start(); // without XDG_RUNTIME_DIR
        }
        ChildProcess third;
        ASSERT_TRUE(third.start({KAPTURIX_BINARY}));
        EXPECT_EQ(third.waitForExit(3s), 0) << "a second resident runs";
        EXPECT_TRUE(resident_->running());
        resident_->stop();
        ASSERT_TRUE(waitFor([&] { return icons().empty(); }, 5s));
    }
}

TEST_F(Resident, ALockThatCannotBeTakenIsReportedAndTheStartFails) {
    // A plain file where the settings folder, and so the lock, should be.
    ASSERT_TRUE(writeFile(env_.configHome() + "/kapturix", "not a folder"));
    ChildProcess start;
    ASSERT_TRUE(start.start({KAPTURIX_BINARY}));
    EXPECT_EQ(start.waitForExit(5s), 1);
    const std::string error = start.standardError();
    EXPECT_EQ(error.rfind("kapturix: ", 0), 0u) << error;
    EXPECT_NE(error.find(env_.configHome() + "/kapturix"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_TRUE(icons().empty());
}

TEST_F(Resident, AnErrorOfTheDialogsCreationShowsTheErrorBoxThenTheDialog) {
    storeSettings([](SetupOptions& o) {
        o.Framed = true;
        o.FrameSize = 10000;
    });
    start();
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
        runCommand({"xdotool", "windowactivate", "--sync", std::to_string(errorBoxes().front())});
        ASSERT_TRUE(keys({"Return"}));
        ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 10s)) << "no dialog after the box";
        closeDialog();
    }
}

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

TEST_F(Resident, OnAnXEmbedTrayADoubleClickOpensAndASingleClickDoesNot) {
    start();
    auto centre = iconCentre();
    ASSERT_TRUE(centre) << "no icon in the tray";
    const size_t from = trace().size();
    ASSERT_TRUE(clickAt(centre->first, centre->second));
    // The right button, pressed after it, opens the icon's menu: the single click has been
    // taken by then.
    ASSERT_TRUE(clickAt(centre->first, centre->second, 3));
    ASSERT_TRUE(waitFor([] { return !popups().empty(); }, 5s)) << "no menu on the right button";
    EXPECT_TRUE(cyclesSince(from).empty());
    EXPECT_TRUE(dialogs().empty());
    ASSERT_TRUE(keys({"Escape"}));
    ASSERT_TRUE(waitFor([] { return popups().empty(); }, 5s)) << "the menu stays";
    openFromIcon();
    closeDialog();
}

TEST_F(Resident, OnAStatusNotifierPanelActivatingTheItemOpensTheDesktopCycle) {
    ChildProcess watcher;
    // Debian's interpreter, which has the python3-dbus and python3-gi packages.
    ASSERT_TRUE(watcher.start({"/usr/bin/python3", KAPTURIX_STATUS_NOTIFIER_WATCHER}));
    ASSERT_TRUE(waitFor([&] { return watcher.standardOutput() == "ready\n"; }, 10s))
        << watcher.standardError();
    start();
    // The watcher prints the service of each item that registers.
    std::string item;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string out = watcher.standardOutput();
            const size_t at = out.find("\nitem ");
            if (at == std::string::npos || out.back() != '\n')
                return false;
            item = out.substr(at + 6, out.find('\n', at + 1) - at - 6);
            return true;
        },
        10s))
        << "the icon did not register as a StatusNotifierItem";
    EXPECT_TRUE(icons().empty()) << "the icon went into the XEmbed tray as well";

    // The panel's primary click; a second one works as the first.
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        const size_t from = trace().size();
        ASSERT_EQ(runCommand({"dbus-send", "--session", "--type=method_call", "--dest=" + item,
                              "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                              "int32:640", "int32:1000"})
                      .exitCode,
                  0);
        EXPECT_TRUE(waitForTrace("cycle desktop tray", from));
        ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
        closeDialog();
    }
}

TEST_F(Resident, DoubleClickDuringATrayCycleIsIgnored) {
    start();
    const size_t from = trace().size();
    openFromIcon();
    auto centre = iconCentre();
    ASSERT_TRUE(centre);
    const std::vector<WindowId> open = dialogs();
    ASSERT_EQ(open.size(), 1u);
    ASSERT_FALSE(frameContains(open.front(), *centre)) << "the dialog covers the icon";

    ASSERT_TRUE(clickAt(centre->first, centre->second, 1, 2));
    EXPECT_EQ(dialogs(), open);
    closeDialog();
    // The next cycle, of another kind, comes next: the double click left nothing waiting.
    expectCycle("Print", "desktop");
    EXPECT_EQ(cyclesSince(from), (std::vector<std::string>{"cycle desktop tray", "cycle desktop"}));

    openFromIcon();
    EXPECT_EQ(cyclesSince(from).size(), 3u);
    closeDialog();
}

TEST_F(Resident, CaptureSoundPlaysAtTheStartOfACycleUnlessSwitchedOff) {
    ASSERT_FALSE(soundDir().empty()) << "the desktop has no sound sink";
    for (bool sound : {true, false}) {
        SoundCapture capture;
        storeSettings([&](SetupOptions& o) { o.Sound = sound; });
        start();
        expectCycle("Print", "desktop");
        const std::vector<std::string> plays = capture.plays(22050, 1, 8);
        if (sound) {
            ASSERT_EQ(plays.size(), 1u);
            EXPECT_EQ(plays.front().size(), 4578u);
        } else {
            EXPECT_TRUE(plays.empty());
        }
        resident_->stop();
    }
}

TEST_F(Resident, WithoutASoundDeviceTheBellRingsInsteadOfTheCaptureSound) {
    const char* sink = std::getenv("ALSA_CONFIG_PATH");
    ASSERT_TRUE(sink && !soundDir().empty()) << "the desktop has no sound sink";
    // A default PCM on a sound card that does not exist fails to open, as on a machine without
    // any.
    const std::string noCard = env_.root() + "/no-card.conf";
    ASSERT_TRUE(writeFile(noCard, "pcm.!default {\n  type hw\n  card 31\n}\n"));
    const struct {
        const char* name;
        bool device;
        bool sound;
        int bells;
        size_t plays;
    } cases[] = {
        {"with the sink", true, true, 0, 1},
        {"without a sound device", false, true, 1, 0},
        {"without a sound device, sound off", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundCapture capture;
        ScopedVariable alsa("ALSA_CONFIG_PATH", c.device ? std::string(sink) : noCard);
        storeSettings([&](SetupOptions& o) { o.Sound = c.sound; });
        BellCounter bells;
        ASSERT_TRUE(bells.watching()) << "the X server reports no bells";
        start();
        const size_t from = trace().size();
        ASSERT_TRUE(keys({"Print"}));
        EXPECT_TRUE(waitForTrace("cycle desktop", from));
        ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
        // The resident rings before it makes the dialog's window, so the ring has been
        // counted by the time the window is seen.
        EXPECT_EQ(bells.count(), c.bells);
        EXPECT_EQ(capture.plays(22050, 1, 8).size(), c.plays);
        closeDialog();
        EXPECT_EQ(bells.count(), c.bells) << "a bell later in the cycle";
        resident_->stop();
    }
}

TEST_F(Resident, ExitAnsweredNoKeepsRunningAndYesEndsEverything) {
    startPanel();
    start();
    useIconMenu(" Beenden");
    ASSERT_TRUE(waitFor([] { return !findWindows("Confirm", "kapturix").empty(); }, 5s));
    ASSERT_TRUE(keys({"Escape"}));
    EXPECT_FALSE(resident_->waitForExit(1s));
    expectCycle("Print", "desktop");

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

TEST_F(Resident, ExitWithoutAskingWhileADialogIsOpenDestroysItAndSaves) {
    storeSettings([](SetupOptions& o) { o.Confirm = true; });
    startPanel();
    start();
    ASSERT_TRUE(keys({"Print"}));
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
    ASSERT_EQ(std::remove(settingsPath().c_str()), 0);
    useIconMenu(" Beenden");
    EXPECT_EQ(resident_->waitForExit(5s), 0);
    EXPECT_TRUE(readFile(settingsPath())) << "the dialog's destruction saves the settings";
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

TEST_F(Resident, NoDialogIsSavedAtOnceAndCapturesUnseenButTheOpenCommandShowsIt) {
    startPanel();
    start();
    useIconMenu(" &Kein Dialog");
    EXPECT_TRUE(waitFor(
        [&] {
            return readFile(settingsPath()).value_or("").find("\"Direct\"=dword:00000001") !=
                   std::string::npos;
        },
        3s));

    const size_t from = trace().size();
    ASSERT_TRUE(keys({"Print"}));
    EXPECT_TRUE(waitForTrace("cycle desktop", from));
    // The cycle ends with the dialog's destruction, which arms the keys again.
    EXPECT_TRUE(waitForTrace("tooltip Kapturix\u00ae v4.00 ** Druck ** ", from));
    EXPECT_TRUE(dialogs().empty());

    openFromIcon();
    closeDialog();
}

TEST_F(Resident, AboutBoxOpensFromTheIconMenuAlsoOverADialog) {
    startPanel();
    start();
    const auto aboutShown = [] { return !findWindows("Über Kapturix v4.00", "kapturix").empty(); };
    for (bool withDialog : {false, true}) {
        SCOPED_TRACE(withDialog ? "over a dialog" : "alone");
        if (withDialog) {
            ASSERT_TRUE(keys({"Print"}));
            ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
        }
        useIconMenu(" \u00dcber");
        ASSERT_TRUE(waitFor(aboutShown, 5s));
        for (WindowId box : findWindows("Über Kapturix v4.00", "kapturix"))
            runCommand({"xdotool", "windowactivate", "--sync", std::to_string(box)});
        ASSERT_TRUE(keys({"Return"}));
        EXPECT_TRUE(waitFor([&] { return !aboutShown(); }, 5s));
        if (withDialog)
            closeDialog();
    }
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

struct CommandCase {
    int32_t function;
    std::vector<std::pair<std::vector<std::string>, std::string>> cycles; // arguments, capture
    std::vector<std::string> refused; // the hotkey a function does not have
};

TEST_F(Resident, CommandLineCaptureActsAsTheKeyOfEachKeyFunction) {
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
            o.MSaveFolder = folder + "/Bild" + std::to_string(c.function) + ".bmp";
        });
        start();
        for (const auto& [arguments, capture] : c.cycles)
            expectCommandCycle(arguments, capture);
        for (const std::string& argument : c.refused) {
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
        resident_->stop();
    }
}

TEST_F(Resident, CommandLineCaptureIsRefusedWhileAnhaltenOrACycleHoldsTheResident) {
    startPanel();
    start();
    ASSERT_TRUE(keys({"Print"}));
    ASSERT_TRUE(waitFor([&] { return !dialogs().empty(); }, 5s));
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
    const auto confirmBox = [] {
        const std::vector<WindowId> boxes = findWindows("Confirm", "kapturix");
        return boxes.empty() ? std::optional<WindowId>() : boxes.front();
    };
    start();
    for (const char* answer : {"Escape", "Return"}) {
        SCOPED_TRACE(answer);
        ChildProcess quit;
        ASSERT_TRUE(quit.start({KAPTURIX_BINARY, "--quit"}));
        ASSERT_TRUE(waitFor([&] { return confirmBox().has_value(); }, 5s)) << "no question";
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
    start();
    EXPECT_EQ(command({"--quit"}).exitCode, 0);
    EXPECT_EQ(resident_->waitForExit(5s), 0);
    EXPECT_TRUE(icons().empty());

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
    const std::string told = "notice Druck, Alt+Druck sind nicht frei. | Andere Taste: "
                             "\u00d6ffnen, Optionen, Definition der Drucktaste ...";
    ASSERT_TRUE(waitForTrace(told, 0)) << "no notice about the keys";
    waitForNoticeShownAndGone();
    EXPECT_EQ(lastTooltip(), "Kapturix\u00ae v4.00 ** Druck, Alt+Druck nicht verf\u00fcgbar ** ");
    const size_t from = trace().size();
    ASSERT_TRUE(keys({"Print"}));                 // the window manager's command gets it
    expectCommandCycle({"--capture"}, "desktop"); // which a desktop's own binding may run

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
    EXPECT_EQ(notices().size(), 1u);

    EXPECT_EQ(command({"--quit"}).exitCode, 0);
    EXPECT_EQ(resident_->waitForExit(5s), 0);
}

struct OwnDesktopCase {
    const char* check;  // the test of DISABLED_ResidentChild to run
    const char* option; // of scripts/headless-desktop
};

class ResidentOnItsOwnDesktop : public ::testing::TestWithParam<OwnDesktopCase> {};

void PrintTo(const OwnDesktopCase& c, std::ostream* out) {
    *out << c.check;
}

TEST_P(ResidentOnItsOwnDesktop, Check) {
    KAPTURIX_REQUIRE_DESKTOP();
    const OwnDesktopCase& c = GetParam();
    // The window manager's screenshot command writes into its working folder.
    TestEnvironment env;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const CommandResult run =
        runCommand({"sh", "-c", "cd \"$0\" && exec \"$@\"", env.root(),
                    KAPTURIX_SOURCE_DIR "/scripts/headless-desktop", "run", "--no-printer",
                    "--no-sound", c.option, "--", self, "--gtest_also_run_disabled_tests",
                    std::string("--gtest_filter=DISABLED_ResidentChild.") + c.check},
                   180s);
    EXPECT_TRUE(run.exitCode == 0 && run.out.find("[  PASSED  ] 1 test") != std::string::npos)
        << "exit " << run.exitCode << "\n"
        << run.out << run.err;
}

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
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder + "/bus"); }, 10s));
    ASSERT_EQ(chmod((folder + "/bus").c_str(), 0777), 0);
    const std::string address = "unix:path=" + folder + "/bus";
    {
        ScopedVariable shared("DBUS_SESSION_BUS_ADDRESS", address);
        start();
        const size_t from = trace().size();
        for (const char* request : {"--capture", "--quit"}) {
            SCOPED_TRACE(request);
            const CommandResult other = runCommand({"setpriv", "--reuid=65534", "--regid=65534",
                                                    "--clear-groups", KAPTURIX_BINARY, request});
            EXPECT_EQ(other.exitCode, 4) << other.err;
            EXPECT_EQ(other.err, "kapturix: Kapturix serves only the user who runs it\n");
        }
        EXPECT_TRUE(cyclesSince(from).empty());
        EXPECT_TRUE(findWindows("Confirm", "kapturix").empty());
        EXPECT_TRUE(resident_->running());
        expectCommandCycle({"--capture"}, "desktop"); // its own user is served
        resident_->stop();
    }
    bus.stop();
    std::filesystem::remove_all(folder);
}
