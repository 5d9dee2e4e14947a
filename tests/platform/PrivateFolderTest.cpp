// Tests of the user's private folder for temporary files.
#include "settings/PrivateFolder.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

using kapturix::settings::privateTemporaryFolder;
using kapturix::test::TestEnvironment;

namespace {

// Checks where the private temporary folder lies, which mode it gets and which entries planted
// under its name make the call throw. Each test builds a TestEnvironment first and takes its
// expected paths from it; unsetting XDG_RUNTIME_DIR switches to the second location. The mode
// helper uses lstat, so a symbolic link reports its own type and not its target's.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode;
}

TEST(PrivateFolder, LivesInTheRuntimeFolderAndIsMadePrivate) {
    TestEnvironment env;
    const std::string folder = privateTemporaryFolder();
    EXPECT_EQ(folder, env.runtimeDir() + "/kapturix/");
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    // The mask 07777 keeps the set-id and sticky bits too, so equality with 0700 also rules those
    // out.
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    EXPECT_EQ(privateTemporaryFolder(), folder); // found again
}

TEST(PrivateFolder, WithoutARuntimeFolderItIsNamedAfterTheUserInTheTemporaryFolder) {
    TestEnvironment env;
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(privateTemporaryFolder(),
              env.tmpDir() + "/kapturix-" + std::to_string(geteuid()) + "/");
}

TEST(PrivateFolder, AFolderSomeoneElseCouldUseIsRefused) {
    TestEnvironment env;
    unsetenv("XDG_RUNTIME_DIR");
    const std::string name = env.tmpDir() + "/kapturix-" + std::to_string(geteuid());
    const std::string elsewhere = env.root() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    struct Planted {
        const char* what;
        std::function<void()> plant;
    };
    // mkdir's mode is cut by the umask, 0777 to 0755 under 022, so the open folder needs its
    // chmod.
    const Planted cases[] = {
        {"an open folder", [&] { mkdir(name.c_str(), 0777), chmod(name.c_str(), 0777); }},
        {"a link to a private folder", [&] { symlink(elsewhere.c_str(), name.c_str()); }},
        {"a plain file", [&] { close(creat(name.c_str(), 0600)); }},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        EXPECT_THROW(privateTemporaryFolder(), std::runtime_error);
        // unlink removes the link and the file, rmdir the folder; the name has to be free before
        // the next case plants there.
        unlink(name.c_str());
        rmdir(name.c_str());
    }
}

} // namespace
