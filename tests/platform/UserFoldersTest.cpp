// Tests of the user's pictures folder as the desktop's user-dirs.dirs names it.
#include "files/UserFolders.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using kapturix::files::picturesFolder;
using kapturix::files::userDirFromConfig;
using kapturix::test::TestEnvironment;
using kapturix::test::writeFile;

namespace {

// Checks how the pictures folder is found through user-dirs.dirs. The parser is tried alone on
// config texts with a fixed home, and an empty result means that the text names no usable folder.
// The lookup is then tried on real files in a test environment, where home takes the place of a
// missing folder. The lookup's paths end in a slash, the parser's do not.
TEST(UserFolders, TheConfigNamesTheFolderAsXdgUserDirReadsIt) {
    // XDG_PICTURES_DIRS begins with the wanted name, so the whole variable name has to be
    // compared, not a prefix.
    const struct {
        const char* name;
        const char* config;
        const char* expected;
    } cases[] = {
        {"under home", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/anna/Bilder"},
        {"absolute, trailing slash", "XDG_PICTURES_DIR=\"/srv/fotos/\"\n", "/srv/fotos"},
        {"among others, comments and blanks",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "  XDG_PICTURES_DIR=\"$HOME/Eigene Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
         "/home/anna/Eigene Bilder"},
        {"the last line counts", "XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n",
         "/home/anna/b"},
        {"escaped quote", "XDG_PICTURES_DIR=\"$HOME/say \\\"cheese\\\"\"\n",
         "/home/anna/say \"cheese\""},
        {"home itself: not wanted", "XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
        {"relative", "XDG_PICTURES_DIR=\"Bilder\"\n", ""},
        {"another variable", "XDG_PICTURES_DIRS=\"$HOME/x\"\n$HOMEX=\"/y\"\n", ""},
        {"unquoted", "XDG_PICTURES_DIR=$HOME/Bilder\n", ""},
        {"missing", "", ""},
        {"commented out", "# XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(userDirFromConfig(c.config, "XDG_PICTURES_DIR", "/home/anna"), c.expected);
    }
}

TEST(UserFolders, ThePicturesFolderFallsBackToHomeWhenItIsMissing) {
    // The environment passes through three states in order: no config, a config naming a folder
    // that does not exist, and that folder made.
    TestEnvironment env;
    // No user-dirs.dirs at all.
    EXPECT_EQ(picturesFolder(), env.home() + "/");
    ASSERT_TRUE(
        writeFile(env.configHome() + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
    EXPECT_EQ(picturesFolder(), env.home() + "/"); // named but not made
    ASSERT_EQ(mkdir((env.home() + "/Bilder").c_str(), 0700), 0);
    // Only the mkdir came between this call and the last, so the folder's existence is looked up
    // anew.
    EXPECT_EQ(picturesFolder(), env.home() + "/Bilder/");
}

} // namespace
