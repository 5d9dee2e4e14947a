// The instance lock of a user on one X display.
#include "app/SingleInstance.h"
#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kapturix {
namespace {

using State = SingleInstance::State;

// Checks the instance lock of one display: who gets it, where its file lies, how a failure is
// reported and when the lock is free again. The tests build the settings folder path from the test
// environment and pass it in with a name and a display. The constructor tries for the lock and the
// object holds it while it lives, so scopes and temporaries decide who holds it at a given line.
std::string settingsFolder(const test::TestEnvironment& env) {
    return env.configHome() + "/kapturix";
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstIsGone) {
    test::TestEnvironment env;
    {
        // The inner block ends this object's life, and with it the lock, before `again` tries for
        // the same one.
        SingleInstance first(settingsFolder(env), "Kapturix_v4", ":0");
        ASSERT_EQ(first.state(), State::Acquired) << first.error();
        EXPECT_EQ(first.lockPath(), settingsFolder(env) + "/Kapturix_v4-:0.lock");
        // flock locks belong to the open file, so a second open in this process conflicts too.
        SingleInstance second(settingsFolder(env), "Kapturix_v4", ":0");
        EXPECT_EQ(second.state(), State::AlreadyRunning);
        // The same X server through its screen 1; another server runs its own copy.
        EXPECT_EQ(SingleInstance(settingsFolder(env), "Kapturix_v4", ":0.1").state(),
                  State::AlreadyRunning);
        // This temporary gets a lock of its own while `first` still holds the one for :0.
        EXPECT_EQ(SingleInstance(settingsFolder(env), "Kapturix_v4", ":1").state(),
                  State::Acquired);
    }
    SingleInstance again(settingsFolder(env), "Kapturix_v4", ":0");
    EXPECT_TRUE(again.acquired());
}

TEST(SingleInstance, MakesTheSettingsFolderPrivateAndKeysOnNoRuntimeVariable) {
    test::TestEnvironment env;
    SingleInstance first(settingsFolder(env), "Kapturix_v4", ":0");
    ASSERT_TRUE(first.acquired()) << first.error();
    struct stat st {};
    ASSERT_EQ(stat(settingsFolder(env).c_str(), &st), 0);
    // st_mode also carries the file type; the mask leaves the permissions alone to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(first.lockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Without a runtime folder, and with the temporary folder's lock place taken by
    // someone else, the same lock is found.
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(test::writeFile(env.tmpDir() + "/kapturix-" + std::to_string(geteuid()), "x"));
    // `first` still holds its lock, so AlreadyRunning shows that the path did not move with the
    // variable.
    EXPECT_EQ(SingleInstance(settingsFolder(env), "Kapturix_v4", ":0").state(),
              State::AlreadyRunning);
}

TEST(SingleInstance, ALockThatCannotBeHadIsAFailureWithItsReason) {
    test::TestEnvironment env;
    const std::string folder = settingsFolder(env);
    const std::string lock = folder + "/Kapturix_v4-:0.lock";
    // A case plants its obstacle and names the folder to pass in; the first plants nothing and
    // passes an empty name.
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string folder;
    } cases[] = {
        {"no folder known", [] {}, ""},
        {"a file where the folder should be",
         [&] { ASSERT_TRUE(test::writeFile(folder, "not a folder")); }, folder},
        {"a link as the lock file",
         [&] {
             // The target exists as a plain file, so the expected failure is due to the link
             // itself and not to a dangling target.
             ASSERT_TRUE(test::writeFile(env.root() + "/elsewhere", ""));
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             ASSERT_EQ(symlink((env.root() + "/elsewhere").c_str(), lock.c_str()), 0);
         },
         folder},
        {"a folder as the lock file",
         [&] {
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
         },
         folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears a plain file as well as a tree. The parent must exist because the
        // plants make only the last path element.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(env.configHome());
        c.plant();
        // A fatal assertion inside a lambda leaves only the lambda, so the test has to ask for the
        // failure and stop by itself.
        if (HasFatalFailure())
            return;
        SingleInstance instance(c.folder, "Kapturix_v4", ":0");
        EXPECT_EQ(instance.state(), State::Failed);
        EXPECT_FALSE(instance.error().empty());
    }
}

TEST(SingleInstance, LockNamesHoldNoFolderSeparator) {
    // The screen number goes with its dot, while slashes and the blank become underscores. The dot
    // in org.xquartz stays, as it stands before the colon.
    const std::pair<const char*, const char*> cases[] = {
        {":0", "Kapturix_v4-:0.lock"},
        {":0.0", "Kapturix_v4-:0.lock"},
        {"localhost:10.2", "Kapturix_v4-localhost:10.lock"},
        {"/tmp/launch-x/org.xquartz:0", "Kapturix_v4-_tmp_launch-x_org.xquartz:0.lock"},
        {"unix/host name:1", "Kapturix_v4-unix_host_name:1.lock"},
    };
    for (const auto& [display, name] : cases)
        EXPECT_EQ(instanceLockName("Kapturix_v4", display), name) << display;
}

TEST(SingleInstance, LockDiesWithAKilledProcess) {
    test::TestEnvironment env;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // A separate process lets the lock end by a kill, with no destructor run.
    const pid_t child = fork();
    if (child == 0) {
        SingleInstance held(settingsFolder(env), "Kapturix_v4", ":0");
        char c = held.acquired() ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        // Keeps the lock held until the signal comes; falling through would run the parent's
        // checks in the child.
        pause();
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried for the lock, so the check below cannot come too early.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    EXPECT_EQ(SingleInstance(settingsFolder(env), "Kapturix_v4", ":0").state(),
              State::AlreadyRunning);
    kill(child, SIGKILL);
    // kill only sends the signal; once the child is reaped its descriptors are closed and the lock
    // is gone.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(SingleInstance(settingsFolder(env), "Kapturix_v4", ":0").acquired());
}

} // namespace
} // namespace kapturix
