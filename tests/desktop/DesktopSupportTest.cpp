// The process and waiting helpers of the desktop tests; they need no display.
#include "tests/support/Desktop.h"

#include "tests/support/TestEnvironment.h"

#include <string>

using namespace kapturix::test;

namespace {

// Runs short shell commands through runCommand and ChildProcess and checks exit codes, captured
// output, the timeout and the end of a process group, then checks the polling of waitFor. A
// process ended by a signal is expected to report 128 plus the signal's number. The process state
// comes from /proc, so the stop test can follow a grandchild it could not wait for itself.
bool processGone(const std::string& pid) {
    auto stat = readFile("/proc/" + pid + "/stat");
    // Orphans are not reaped on every machine; a zombie has ended all the same.
    return !stat || stat->find(") Z ") != std::string::npos;
}

} // namespace

TEST(RunCommand, ReportsExitCodeAndBothOutputs) {
    auto result = runCommand({"sh", "-c", "echo out; echo err >&2; exit 7"});
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "out\n");
    EXPECT_EQ(result.err, "err\n");
}

TEST(RunCommand, ProgramThatCannotStartGivesMinusOne) {
    auto result = runCommand({"kapturix-no-such-program"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_FALSE(result.err.empty());
}

TEST(RunCommand, HangingProgramIsEndedAtTheTimeout) {
    auto started = std::chrono::steady_clock::now();
    auto result = runCommand({"sleep", "30"}, 200ms);
    EXPECT_TRUE(result.timedOut);
    // The sleep ends by SIGTERM after 200 ms, so the code is 128 + 15 = 143, long before its own
    // 30 s.
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(ChildProcess, SeesTheTestEnvironment) {
    TestEnvironment environment;
    ChildProcess child;
    ASSERT_TRUE(child.start({"sh", "-c", "echo \"$HOME\""}));
    EXPECT_EQ(child.waitForExit(5s), 0);
    EXPECT_EQ(child.standardOutput(), environment.home() + "\n");
}

TEST(ChildProcess, StopEndsTheWholeGroupAndKillsWhatIgnoresTerm) {
    ChildProcess child;
    // The sleep inherits the ignored TERM from the shell, so SIGKILL has to end both. The printed
    // pid also tells the test that the trap is already set.
    ASSERT_TRUE(child.start({"sh", "-c", "trap '' TERM; sleep 30 & echo $!; wait"}));
    ASSERT_TRUE(waitFor([&] { return !child.standardOutput().empty(); }, 5s));
    std::string grandchild = child.standardOutput();
    grandchild.pop_back();
    EXPECT_TRUE(child.running());

    EXPECT_EQ(child.stop(200ms), 128 + SIGKILL);
    EXPECT_FALSE(child.running());
    EXPECT_TRUE(waitFor([&] { return processGone(grandchild); }, 2s)) << "pid " << grandchild;
}

TEST(WaitFor, ReturnsWhenTheConditionHoldsOrTheTimeIsUp) {
    int calls = 0;
    EXPECT_TRUE(waitFor([&] { return ++calls == 3; }, 5s, 1ms));
    EXPECT_EQ(calls, 3);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitFor([] { return false; }, 50ms, 5ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
}
