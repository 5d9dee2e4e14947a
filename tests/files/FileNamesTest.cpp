// Tests of the file-name rules of saving and of writing complete files.
#include "files/FileNames.h"
#include "files/AtomicFile.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kapturix::files;
using kapturix::test::readFile;
using kapturix::test::ScratchMount;
using kapturix::test::TestEnvironment;
using kapturix::test::writeFile;

namespace {

// Table-driven and file-system tests for two concerns: deriving the name under which a picture is
// saved, and replacing a file in one step. The name tests work on strings alone; even the search
// for a free number asks a predicate instead of the disk. The AtomicFileSink tests run in a
// TestEnvironment folder and follow one order: construct a sink on the target, write, then commit.
// They check the target's content before and after the commit, and list the folder to prove that
// no extra entry remains.
struct NameParts {
    const char* name;
    const char* extension;
    const char* baseName;
    const char* folder;
};

TEST(FileNames, SplitsANameAtTheLastSeparatorAndTheLastDotAfterIt) {
    // In each row folder, base name and extension joined together give the name again, so the
    // folder keeps its final slash and the extension its dot. The dot in "/pics.d/Bild" belongs to
    // the folder and yields no extension, while ".hidden" is all extension with an empty base
    // name.
    const NameParts cases[] = {
        {"/home/u/Bild.GIF", ".GIF", "Bild", "/home/u/"},
        {"a.b.png", ".png", "a.b", ""},
        {"/pics.d/Bild", "", "Bild", "/pics.d/"},
        {"Bild.", ".", "Bild", ""},
        {"/x/.hidden", ".hidden", "", "/x/"},
        {"", "", "", ""},
        {"/pics/", "", "", "/pics/"},
    };
    for (const NameParts& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExtension(c.name), c.extension);
        EXPECT_EQ(fileBaseName(c.name), c.baseName);
        EXPECT_EQ(fileFolder(c.name), c.folder);
    }
}

// The default extension is given without its dot, unlike the extension in NameParts.
struct Completion {
    const char* typed;
    int filter;
    const char* defaultExtension;
    const char* completed;
};

TEST(FileNames, CompletesTheSaveNameByFilterAndDefaultExtension) {
    // Under kSaveFilterAll a picture extension such as "PNG" stays and is lower-cased, while "txt"
    // or "tif" gives way to the default. A specific filter outranks the default: "Bild" with
    // kSaveFilterGif and default "bmp" becomes "Bild.gif". The number 9 stands for a filter
    // outside the named ones; there even "bmp" is replaced by the default. With an empty default a
    // bare name still gets its dot, "Bild.".
    const Completion cases[] = {
        {"Bild.txt", kSaveFilterAll, "gif", "Bild.gif"},
        {"BILD.GIF", kSaveFilterAll, "gif", "BILD.gif"},
        {"a.b.PNG", kSaveFilterAll, "gif", "a.b.png"},
        {"a.b.tif", kSaveFilterAll, "gif", "a.b.gif"},
        {"/p/Bild", kSaveFilterAll, "bmp", "/p/Bild.bmp"},
        {"Bild.jpeg", kSaveFilterAll, "gif", "Bild.jpeg"},
        {"Bild.WMF", kSaveFilterAll, "gif", "Bild.wmf"},
        {"Bild", kSaveFilterGif, "bmp", "Bild.gif"},
        {"Bild.jpg", kSaveFilterGif, "bmp", "Bild.gif"},
        {"Bild", kSaveFilterBitmaps, "gif", "Bild.bmp"},
        {"Bild", kSaveFilterJpegs, "gif", "Bild.jpg"},
        {"Bild.jpeg", kSaveFilterJpegs, "gif", "Bild.jpeg"},
        {"Bild.gif", kSaveFilterJpegs, "gif", "Bild.jpg"},
        {"Bild", kSaveFilterMetaFiles, "gif", "Bild.emf"},
        {"Bild.wmf", kSaveFilterMetaFiles, "gif", "Bild.wmf"},
        {"Bild", kSaveFilterPng, "gif", "Bild.png"},
        {"Bild.gif", kSaveFilterPng, "gif", "Bild.png"},
        {"Bild", kSaveFilterAll, "png", "Bild.png"},
        {"Bild.bmp", 9, "jpg", "Bild.jpg"},
        {"Bild.bmp", kSaveFilterAll, "", "Bild.bmp"},
        {"Bild", kSaveFilterAll, "", "Bild."},
    };
    for (const Completion& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " filter " + std::to_string(c.filter));
        EXPECT_EQ(fixSaveExtension(c.typed, c.filter, c.defaultExtension), c.completed);
    }
}

TEST(FileNames, NumbersGoBeforeTheLowerCaseExtensionWithoutSeparatorOrZeros) {
    EXPECT_EQ(numberedTarget("/p/MeinBild.gif", 0), "/p/MeinBild.gif");
    EXPECT_EQ(numberedTarget("/p/MeinBild.gif", 1), "/p/MeinBild1.gif");
    EXPECT_EQ(numberedTarget("/p/MeinBild.gif", 10), "/p/MeinBild10.gif");
    EXPECT_EQ(numberedTarget("MeinBild.GIF", 7), "MeinBild7.gif");
    // Negative numbers act like 0 and leave the name unnumbered.
    EXPECT_EQ(numberedTarget("/p/MeinBild.gif", -3), "/p/MeinBild.gif");
}

TEST(FileNames, TheFirstFreeNumberSkipsTheFilesAlreadyThere) {
    const std::set<std::string> existing = {"/p/MeinBild1.gif", "/p/MeinBild2.gif",
                                            "/p/MeinBild4.gif"};
    const auto exists = [&](const std::string& name) { return existing.count(name) > 0; };
    EXPECT_EQ(firstFreeNumber("/p/MeinBild.gif", 1, exists), 3);
    // The search starts at the number passed in and does not go back: 3 is free, but starting from
    // 4 the result is 5.
    EXPECT_EQ(firstFreeNumber("/p/MeinBild.gif", 4, exists), 5);
    EXPECT_EQ(firstFreeNumber("/p/Anders.gif", 1, exists), 1);
}

// Names come in the order readdir delivers them, so compare the result directly only when at most
// one entry is expected. A folder that cannot be opened gives an empty list, which fails the
// comparisons with "Bild.bmp" below.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

TEST(AtomicFile, TheTargetHoldsTheOldFileUntilTheNewOneIsComplete) {
    TestEnvironment env;
    const std::string target = env.tmpDir() + "/Bild.bmp";
    ASSERT_TRUE(writeFile(target, "old"));
    {
        // The inner block destroys the sink before the folder is listed, so its cleanup is part of
        // what is checked.
        AtomicFileSink sink(target);
        sink.write("new", 3);
        EXPECT_EQ(readFile(target), "old");
        sink.commit();
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(folderEntries(env.tmpDir()), std::vector<std::string>{"Bild.bmp"});
}

TEST(AtomicFile, AnUnfinishedWriteLeavesNothingBehind) {
    TestEnvironment env;
    const std::string target = env.tmpDir() + "/Bild.bmp";
    ASSERT_TRUE(writeFile(target, "old"));
    {
        AtomicFileSink sink(target);
        // Leaving the block without commit() is the case under test: the destructor has to discard
        // the four bytes.
        sink.write("half", 4);
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(folderEntries(env.tmpDir()), std::vector<std::string>{"Bild.bmp"});
}

TEST(AtomicFile, APlantedLinkIsReplacedAndItsTargetUntouched) {
    TestEnvironment env;
    const std::string victim = env.root() + "/victim";
    const std::string target = env.tmpDir() + "/~MyBitmap.Bmp";
    ASSERT_TRUE(writeFile(victim, "precious"));
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    AtomicFileSink sink(target);
    sink.write("picture", 7);
    sink.commit();
    EXPECT_EQ(readFile(victim), "precious");
    struct stat info {};
    // lstat looks at the entry itself; stat would follow a surviving link and report the victim,
    // which is a regular file too.
    ASSERT_EQ(lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readFile(target), "picture");
}

TEST(AtomicFile, KeepsTheModeOfTheFileItReplaces) {
    TestEnvironment env;
    const std::string target = env.tmpDir() + "/Bild.gif";
    ASSERT_TRUE(writeFile(target, "old"));
    // Set explicitly because the mode of a newly created file depends on the umask.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    AtomicFileSink sink(target);
    sink.commit();
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(AtomicFile, AMissingOrReadOnlyFolderFailsAtOnce) {
    TestEnvironment env;
    // The constructor alone must throw, before anything is written.
    EXPECT_THROW(AtomicFileSink(env.tmpDir() + "/missing/Bild.gif"), std::runtime_error);
    const std::string folder = env.tmpDir() + "/readonly";
    if (geteuid() == 0) {
        ScratchMount readOnly(folder, "ro"); // root writes into folders of any mode
        if (!readOnly.mounted())
            GTEST_SKIP() << "cannot mount a read-only folder here";
        EXPECT_THROW(AtomicFileSink(folder + "/Bild.gif"), std::runtime_error);
        return;
    }
    // Mode 0500 lets the owner list and enter the folder but not create entries in it.
    ASSERT_EQ(mkdir(folder.c_str(), 0500), 0);
    EXPECT_THROW(AtomicFileSink(folder + "/Bild.gif"), std::runtime_error);
}

TEST(AtomicFile, AFullDiskFailsAndKeepsTheOldFile) {
    TestEnvironment env;
    ScratchMount disk(env.tmpDir() + "/small", "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small disk here (needs root)";
    const std::string target = disk.path() + "/Bild.bmp";
    ASSERT_TRUE(writeFile(target, "old"));
    const std::string block(4096, 'x');
    // The loop offers 64 blocks of 4096 bytes, 256 KiB for a 64 KiB disk. Either a write or the
    // commit may report the failure, so both stand inside the expectation. Unwinding destroys the
    // sink before the folder is checked.
    EXPECT_THROW(
        {
            AtomicFileSink sink(target);
            for (int i = 0; i < 64; ++i)
                sink.write(block.data(), block.size());
            sink.commit();
        },
        std::runtime_error);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(folderEntries(disk.path()), std::vector<std::string>{"Bild.bmp"});
}

} // namespace
