// Only one resident runs: of simultaneous starts one stays, and a later copy touches nothing;
// a resident whose settings cannot be saved says so.
#include "settings/RegistryDocument.h"
#include "tests/settings/ChildProcesses.h"
#include "tests/support/Desktop.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TestEnvironment.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kapturix::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// Name, content and modification time of every file in the folder.
std::map<std::string, std::string> folderState(const std::string& folder) {
    std::map<std::string, std::string> state;
    // A folder that is not there yields an empty state and no exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        struct stat st {};
        stat(entry.path().c_str(), &st);
        // The time is kept to the nanosecond, so a file written again with the same content still
        // counts as touched.
        state[entry.path().filename().string()] = readFile(entry.path().string()).value_or("?") +
                                                  "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                                                  std::to_string(st.st_mtim.tv_nsec);
    }
    return state;
}

bool waitForSettingsFile(const std::string& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto text = readFile(path); text && settings::parseRegEdit4(*text))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(SingleStart, OfTenSimultaneousStartsOneStaysAndALaterOneTouchesNothing) {
    // The resident grabs its hotkeys and the screen on the X display.
    KAPTURIX_REQUIRE_DESKTOP();
    TestEnvironment env;
    const std::string settingsFolder = env.configHome() + "/kapturix";
    // Only the copy that stays gets as far as its trace: the others end at the lock.
    const std::string tracePath = env.root() + "/trace.txt";
    env.set("KAPTURIX_TRACE_FILE", tracePath);

    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    ChildProcesses children;
    std::vector<pid_t> started;
    for (int i = 0; i < 10; ++i)
        started.push_back(children.start(KAPTURIX_EXECUTABLE, {}, gate[0]));
    ASSERT_EQ(write(gate[1], "0123456789", 10), 10);
    close(gate[0]);
    close(gate[1]);

    // Nine end by themselves with exit status 0; the tenth keeps running.
    std::vector<pid_t> survivors = started;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (survivors.size() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::vector<pid_t> stillRunning;
        for (const pid_t child : survivors) {
            if (const auto status = children.waitFor(child, 0ms))
                EXPECT_EQ(*status, 0);
            else
                stillRunning.push_back(child);
        }
        survivors = stillRunning;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(survivors.size(), 1u);
    const pid_t resident = survivors.front();
    ASSERT_TRUE(waitForSettingsFile(settingsFolder + "/user.reg", 20s));
    // Ready: its start-up has written all it writes, and it runs on.
    EXPECT_TRUE(waitFor(
        [&] {
            return ("\n" + readFile(tracePath).value_or("")).find("\nready\n") != std::string::npos;
        },
        20s))
        << readFile(tracePath).value_or("(no trace)");
    EXPECT_TRUE(children.running(resident));

    const auto before = folderState(settingsFolder);
    const pid_t late = children.start(KAPTURIX_EXECUTABLE, {});
    EXPECT_EQ(children.waitFor(late, 20s), std::optional<int>(0));
    EXPECT_EQ(folderState(settingsFolder), before);
    EXPECT_TRUE(children.running(resident));
    children.kill(resident);
}

TEST(SingleStart, ASettingsSaveOnAFullDiskShowsTheErrorBoxAndTellsStandardError) {
    KAPTURIX_REQUIRE_DESKTOP();
    TestEnvironment env;
    const std::string settingsFolder = env.configHome() + "/kapturix";
    fs::create_directories(env.configHome());
    ScratchMount disk(settingsFolder, "size=16k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small disk here (needs root)";
    {
        // Fill the disk: the instance lock (an empty file) still fits, the settings do not.
        std::FILE* filler = std::fopen((settingsFolder + "/filler").c_str(), "wb");
        ASSERT_TRUE(filler);
        const std::string block(1024, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }

    ChildProcess resident;
    ASSERT_TRUE(resident.start({KAPTURIX_EXECUTABLE}));
    // The first start writes the defaults, which do not fit: the error box shows.
    const auto errorBox = [] {
        for (const WindowId window : findWindows("Kapturix", "kapturix"))
            if (isViewable(window))
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(errorBox, 20s)) << resident.standardError();
    const std::string expected = "Die Einstellungen konnten nicht gespeichert werden - " +
                                 settingsFolder + "/user.reg: No space left on device";
    EXPECT_TRUE(
        waitFor([&] { return resident.standardError().find(expected) != std::string::npos; }, 5s))
        << resident.standardError();
    EXPECT_FALSE(fs::exists(settingsFolder + "/user.reg"));
    resident.stop();
}

} // namespace
} // namespace kapturix::test
