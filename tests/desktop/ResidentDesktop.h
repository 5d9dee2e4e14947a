// The resident's tests on the headless desktop share this: its fixture, the keys and the windows.
#pragma once

#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/support/Desktop.h"
#include "tests/support/ResidentFixture.h"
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

namespace kapturix::test {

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
inline bool grabFor(XClient& client, xcb_keysym_t keysym, uint16_t modifiers = 0) {
    const xcb_keycode_t keycode = keycodeFor(keysym);
    return keycode && client.grabKey(keycode, modifiers) == 0;
}

// Whether another client could take the key now, the resident holding none of it.
inline bool freeForOthers(xcb_keysym_t keysym, uint16_t modifiers = 0) {
    XClient other;
    return grabFor(other, keysym, modifiers);
}

inline bool keys(const std::vector<std::string>& names) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), names.begin(), names.end());
    return runCommand(argv).exitCode == 0;
}

// Num Lock sits on Mod2 in the headless desktop's keyboard map.
inline bool numLockOn() {
    return modifierState() & XCB_MOD_MASK_2;
}

inline bool capsLockOn() {
    return modifierState() & XCB_MOD_MASK_LOCK;
}

// Whether the point lies on the window or the frame the window manager put around it.
inline bool frameContains(WindowId window, std::pair<int, int> point) {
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
class Resident : public ResidentFixture {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        ResidentFixture::SetUp();
    }

    void TearDown() override {
        if (numLockOn())
            keys({"Num_Lock"});
        if (capsLockOn())
            keys({"Caps_Lock"});
        ResidentFixture::TearDown();
        if (panel_)
            panel_->stop();
    }

    std::string settingsPath() const { return env_.configHome() + "/kapturix/user.reg"; }

    /// Starts a new resident process and waits until it is ready.
    void start() { startResident(KAPTURIX_BINARY, 15s); }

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
        ASSERT_TRUE(waitForTrace("idle", lastCycleLine())) << "the cycle does not end";
    }

    /// The line number of the latest cycle's start, 0 when none has started.
    size_t lastCycleLine() const {
        const std::vector<std::string> lines = trace();
        for (size_t i = lines.size(); i-- > 0;)
            if (lines[i].rfind("cycle ", 0) == 0)
                return i;
        return 0;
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

    std::unique_ptr<ChildProcess> panel_;
};

} // namespace kapturix::test
