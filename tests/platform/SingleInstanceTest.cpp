// The per-user instance lock.
#include "platform/SingleInstance.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kapturix {
namespace {

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstIsGone) {
    test::TestEnvironment env;
    {
        SingleInstance first("Kapturix_v4");
        ASSERT_TRUE(first.acquired());
        EXPECT_EQ(first.lockPath(), env.runtimeDir() + "/Kapturix_v4.lock");
        // flock locks belong to the open file, so a second open in this process conflicts too.
        SingleInstance second("Kapturix_v4");
        EXPECT_FALSE(second.acquired());
    }
    SingleInstance again("Kapturix_v4");
    EXPECT_TRUE(again.acquired());
}

TEST(SingleInstance, LockDiesWithAKilledProcess) {
    test::TestEnvironment env;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        SingleInstance held("Kapturix_v4");
        char c = held.acquired() ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    EXPECT_FALSE(SingleInstance("Kapturix_v4").acquired());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(SingleInstance("Kapturix_v4").acquired());
}

TEST(SingleInstance, FallsBackToAPrivateTemporaryFolder) {
    test::TestEnvironment env;
    unsetenv("XDG_RUNTIME_DIR");
    const std::string dir = userRuntimeDir();
    ASSERT_EQ(dir, env.tmpDir() + "/kapturix-" + std::to_string(geteuid()));
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(SingleInstance("Kapturix_v4").acquired());
}

TEST(SingleInstance, RefusesATemporaryFolderThatOthersCanEnter) {
    test::TestEnvironment env;
    unsetenv("XDG_RUNTIME_DIR");
    const std::string dir = env.tmpDir() + "/kapturix-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    chmod(dir.c_str(), 0777);
    EXPECT_EQ(userRuntimeDir(), "");
}

} // namespace
} // namespace kapturix
