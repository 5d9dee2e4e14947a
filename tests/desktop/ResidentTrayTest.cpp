// The resident's icon on the headless desktop: its clicks and menu, the capture sound.
#include "tests/desktop/ResidentDesktop.h"

using namespace kapturix;
using namespace kapturix::test;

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
