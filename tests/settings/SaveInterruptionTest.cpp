// A process killed while it saves never leaves a settings file that cannot be read.
#include "platform/RegistryDocument.h"
#include "tests/settings/ChildProcesses.h"
#include "tests/settings/SettingsFixture.h"

#include <fcntl.h>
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
    // The fixture outlives the rounds, so from the second round on a saver starts with the file
    // the previous kill left behind.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ChildProcesses children;
        const pid_t saver = children.start(KAPTURIX_SAVE_LOOP, {"100000"}, -1, ready[1]);
        // With the parent's write end closed, a saver that dies before its first save ends the
        // read below with 0 instead of blocking it.
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1); // the first save is done
        close(ready[0]);
        // A delay of 0 to 29999 microseconds spreads the kills over different moments of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ASSERT_TRUE(children.running(saver)) << "the saver ended before it was killed";
        children.kill(saver);

        const auto text = readFile(f.settingsPath());
        ASSERT_TRUE(text);
        const auto doc = platform::parseRegEdit4(*text);
        ASSERT_TRUE(doc) << "unparseable after a kill";
        const auto* key = doc->find(kSetupSection.substr(1, kSetupSection.size() - 2));
        ASSERT_TRUE(key);
        EXPECT_EQ(key->values().size(), 43u);
        const auto* info = key->find("TextInfo");
        ASSERT_TRUE(info && !info->data.empty());
        // Consecutive saves use different letters, so a text mixed from two of them fails here.
        EXPECT_TRUE(uniform(info->data));
        EXPECT_FALSE(readFile(f.settingsPath() + ".broken"));
    }
}

} // namespace
} // namespace kapturix::test
