// The scripted user interface, the busy-pointer guard and the run-time texts.
#include "platform/fake/NullServices.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/linux/LinuxSystem.h"
#include "settings/SetupOptions.h"

#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <sys/utsname.h>
#include <unistd.h>

namespace kapturix::platform {
namespace {

TEST(ScriptedUi, AnswersFromItsScriptAndRecordsWhatWasShown) {
    ScriptedUi ui;
    ScopedService<Ui> installed(ui);
    ui.answerConfirmation(true);
    ui.answerInput("640");
    ui.answerInput(std::nullopt);

    platform::ui().beep(Beep::Exclamation);
    EXPECT_TRUE(platform::ui().confirm("Schliessen\r\nund Beenden ?"));
    EXPECT_FALSE(platform::ui().confirm("unscripted"));
    EXPECT_EQ(platform::ui().inputBox("Breite", "Neue Breite:", "800"), "640");
    EXPECT_EQ(platform::ui().inputBox("Breite", "Neue Breite:", "800"), "800"); // Cancel
    EXPECT_EQ(platform::ui().inputBox("Höhe", "Neue Höhe:", "600"), "600");     // unscripted
    platform::ui().showMessage("Kein Bild");
    platform::ui().showError("Zugriff verweigert");

    const auto& e = ui.events();
    // One event per call in call order: a beep, two confirmations, three inputs, a message and an
    // error make eight, so the indexes below follow the calls above.
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].kind, UiEvent::Kind::Beep);
    EXPECT_EQ(e[0].beep, Beep::Exclamation);
    EXPECT_EQ(e[1].title, "Confirm");
    EXPECT_EQ(e[1].buttons, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_EQ(e[1].answer, "&Yes");
    // With the script used up, a confirmation falls back to No, and answered tells this apart from
    // a scripted No.
    EXPECT_FALSE(e[2].answered);
    EXPECT_EQ(e[2].answer, "&No");
    EXPECT_EQ(e[3].kind, UiEvent::Kind::Input);
    EXPECT_EQ(e[3].title, "Breite");
    EXPECT_EQ(e[3].text, "Neue Breite:");
    EXPECT_EQ(e[3].defaultText, "800");
    EXPECT_EQ(e[3].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    // The scripted nullopt is a real answer, Cancel, so this event counts as answered although the
    // call returned the default 800, just as the unscripted call after it returns its default 600.
    EXPECT_TRUE(e[4].answered);
    EXPECT_FALSE(e[5].answered);
    EXPECT_EQ(e[6].kind, UiEvent::Kind::Message);
    EXPECT_EQ(e[6].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(e[7].kind, UiEvent::Kind::Error);
    EXPECT_EQ(e[7].text, "Zugriff verweigert");
}

TEST(BusyPointer, ShowsFromTheFirstGuardToTheEndOfTheLastHoweverTheWorkEnds) {
    ScriptedUi ui;
    ScopedService<Ui> installed(ui);
    EXPECT_FALSE(BusyPointer::shown());
    try {
        BusyPointer outer;
        {
            BusyPointer inner;
            EXPECT_TRUE(BusyPointer::shown());
        }
        EXPECT_TRUE(BusyPointer::shown());
        EXPECT_TRUE(ui.busyPointerShown());
        throw std::runtime_error("save failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(BusyPointer::shown());
    EXPECT_FALSE(ui.busyPointerShown());
    // The inner guard neither shows the pointer a second time nor hides it when it ends, so two
    // nested guards count as one showing.
    EXPECT_EQ(ui.busyPointerShownCount(), 1);
}

TEST(System, SystemTextHasTheNameAndTheMajorAndMinorNumber) {
    EXPECT_EQ(formatSystemText("Linux", "6.1.0-13-amd64"), "Linux (6.1)");
    EXPECT_EQ(formatSystemText("Linux", "5.15"), "Linux (5.15)");
    // A missing minor number reads as 0, and text without any number gives 0.0; only an empty
    // system name empties the whole result.
    EXPECT_EQ(formatSystemText("Linux", "6"), "Linux (6.0)");
    EXPECT_EQ(formatSystemText("Linux", "rc"), "Linux (0.0)");
    EXPECT_EQ(formatSystemText("", "6.1"), "");

    utsname info{};
    ASSERT_EQ(uname(&info), 0);
    EXPECT_TRUE(std::regex_match(LinuxSystem().systemText(),
                                 std::regex(std::string(info.sysname) + R"( \(\d+\.\d+\))")));
}

TEST(System, NamesAndMemoryComeFromTheRunningSystem) {
    LinuxSystem system;
    EXPECT_FALSE(system.userName().empty());
    char host[256] = {};
    // Passing one byte less than the zeroed buffer keeps a final NUL even if the name is cut off.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(system.computerName(), host);
    const auto memory = system.memoryStatus();
    ASSERT_TRUE(memory);
    EXPECT_GT(memory->total, 0u);
    EXPECT_LE(memory->available, memory->total);

    const auto parsed = parseMemInfo("MemTotal:       16318412 kB\nMemFree:  1 kB\n"
                                     "MemAvailable:   12000000 kB\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->total, 16318412ull * 1024);
    EXPECT_EQ(parsed->available, 12000000ull * 1024);
    // Without a MemAvailable line the MemFree value stands in: 2 kB * 1024 = 2048 bytes. In the
    // sample above MemFree is 1 kB, so taking it by mistake would show.
    EXPECT_EQ(parseMemInfo("MemTotal: 8 kB\nMemFree: 2 kB\n")->available, 2048u);
    EXPECT_FALSE(parseMemInfo("SwapTotal: 8 kB\n"));
}

TEST(System, NamesThatCannotBeHadReadNotDefined) {
    NullSystem silent; // tells nothing
    ScopedService<System> installedSilent(silent);
    FillRunTimeTexts();
    EXPECT_EQ(setupOptions().UserName, "- Not Defined -");
    EXPECT_EQ(setupOptions().ComputerName, "- Not Defined -");
    EXPECT_EQ(setupOptions().SystemText, "- Not Defined -");

    LinuxSystem real;
    // Installed while the silent service is still in scope; the two guards end in reverse order,
    // this one first.
    ScopedService<System> installedReal(real);
    FillRunTimeTexts();
    EXPECT_EQ(setupOptions().UserName, real.userName());
    EXPECT_EQ(setupOptions().SystemText, real.systemText());
}

} // namespace
} // namespace kapturix::platform
