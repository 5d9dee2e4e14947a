// A process killed while it saves, or two saving at once, never leave a settings file that
// cannot be read or that mixes two saves.
#include "settings/RegistryDocument.h"
#include "tests/settings/ChildProcesses.h"
#include "tests/settings/SettingsFixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace kapturix::test {
namespace {

using namespace std::chrono_literals;

/// True when every character of the value's text is the same.
bool uniform(const std::string& text) {
    // The text must not be empty, since front() has no character to return then; the test below
    // checks for that before it calls this.
    return text.find_first_not_of(text.front()) == std::string::npos;
}

TEST(SaveInterruption, AKilledSaveLeavesTheOldFileOrTheNewOne) {
    SettingsFixture f;
    std::mt19937 random(20261218);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ChildProcesses children;
        const pid_t saver = children.start(KAPTURIX_SAVE_LOOP, {"100000"}, -1, ready[1]);
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1); // the first save is done
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ASSERT_TRUE(children.running(saver)) << "the saver ended before it was killed";
        children.kill(saver);

        const auto text = readFile(f.settingsPath());
        ASSERT_TRUE(text);
        const auto doc = settings::parseRegEdit4(*text);
        ASSERT_TRUE(doc) << "unparseable after a kill";
        const auto* key = doc->find(kSetupSection.substr(1, kSetupSection.size() - 2));
        ASSERT_TRUE(key);
        EXPECT_EQ(key->values().size(), 43u);
        const auto* info = key->find("TextInfo");
        ASSERT_TRUE(info && !info->data.empty());
        EXPECT_TRUE(uniform(info->data));
        EXPECT_FALSE(readFile(f.settingsPath() + ".broken"));
    }
}

/// The settings key of a file's text, checked to be one whole save: every value there and
/// the texts of one letter. Empty when the text is no such file.
::testing::AssertionResult oneWholeSave(const std::string& text, char* letter = nullptr) {
    const auto doc = settings::parseRegEdit4(text);
    if (!doc)
        return ::testing::AssertionFailure() << "the file cannot be read";
    const auto* key = doc->find(kSetupSection.substr(1, kSetupSection.size() - 2));
    if (!key || key->values().size() != 43u)
        return ::testing::AssertionFailure() << "the key does not hold the 43 values";
    const auto* info = key->find("TextInfo");
    if (!info || info->data.empty() || !uniform(info->data))
        return ::testing::AssertionFailure() << "the footer text mixes two saves";
    if (letter)
        *letter = info->data.front();
    return ::testing::AssertionSuccess();
}

TEST(SaveInterruption, TwoResidentsOnTwoDisplaysSavingAtOnceEachWriteWholeFiles) {
    SettingsFixture f;
    constexpr int kRounds = 300;
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    ChildProcesses children;
    std::vector<pid_t> residents;
    const char* display = std::getenv("DISPLAY");
    const std::string previousDisplay = display ? display : "";
    for (const auto& [name, firstLetter] : {std::pair{":71", "a"}, std::pair{":72", "A"}}) {
        setenv("DISPLAY", name, 1); // each child keeps the display it was started with
        residents.push_back(
            children.start(KAPTURIX_SAVE_LOOP, {std::to_string(kRounds), firstLetter}, gate[0]));
    }
    if (previousDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    ASSERT_EQ(write(gate[1], "12", 2), 2); // both start at the same moment
    close(gate[0]);
    close(gate[1]);

    // Whenever the file is looked at while both save, it is one whole save.
    int looks = 0;
    std::optional<int> ended[2];
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while ((!ended[0] || !ended[1]) && std::chrono::steady_clock::now() < deadline) {
        if (const auto text = readFile(f.settingsPath())) {
            ASSERT_TRUE(oneWholeSave(*text)) << "look " << looks;
            ++looks;
        }
        for (int i = 0; i < 2; ++i)
            if (!ended[i])
                ended[i] = children.waitFor(residents[size_t(i)], 0ms);
    }
    EXPECT_EQ(ended[0], std::optional<int>(0));
    EXPECT_EQ(ended[1], std::optional<int>(0));

    // The last save wins whole: the last round of one of the two.
    char letter = 0;
    const auto text = readFile(f.settingsPath());
    ASSERT_TRUE(text);
    ASSERT_TRUE(oneWholeSave(*text, &letter));
    const char lastLetter = char((kRounds - 1) % 26);
    EXPECT_TRUE(letter == 'a' + lastLetter || letter == 'A' + lastLetter) << letter;
    // Nothing was moved aside, and no temporary file is left.
    std::vector<std::string> left;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(f.settingsPath()).parent_path()))
        if (entry.path().extension() != ".lock")
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"user.reg"});
    EXPECT_GT(looks, 0);
}

} // namespace
} // namespace kapturix::test
