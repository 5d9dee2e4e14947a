// Loading, saving and cleaning up the settings record against the settings file.
#include "settings/SetupOptions.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/ScratchMount.h"

#include <QString>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>

namespace kapturix::test {
namespace {

namespace fs = std::filesystem;
using platform::Beep;
using platform::UiEvent;

// Lies under the same maker key as this version's settings but belongs to another version. The
// clean-up is expected to remove it, while an ordinary save must leave it exactly as written.
const std::string kOldVersionSection =
    "[HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind\\Kapturix_V3\\Setup]";
// A key below this version's own Setup key. The clean-up drops it too: afterwards the Setup key
// holds just what the record writes.
const std::string kOurSubkeySection =
    "[HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind\\Kapturix_V4_Final\\Setup\\Extra]";
// Shares the maker's name as a prefix but is a different key. A clean-up that compared names
// without regard to the closing backslash would delete it as well.
const std::string kLookalikeMakerSection = "[HKEY_CURRENT_USER\\SOFTWARE\\OstrowindTools]";
const std::string kOtherMakerSection = "[HKEY_CURRENT_USER\\SOFTWARE\\Other\\App]";

/// The same file with CRLF line ends: a rewrite would turn them into LF, so a file that
/// must stay untouched is stored this way.
std::string crlf(const std::string& text) {
    // Every LF gets a CR in front, without a look at what precedes it, so the input must have
    // plain LF line ends.
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Takes the list by value, so the caller's list stays as it is and calls can be nested. The end of
// the list is also where a save is expected to put a value that the file did not hold, as in the
// row with Scaled deleted.
std::vector<std::string> appended(std::vector<std::string> lines, const std::string& line) {
    lines.push_back(line);
    return lines;
}

// A folder that cannot be opened gives an empty set instead of an exception, so the caller's
// comparison fails and shows the names it expected. The set makes the order of the directory
// listing irrelevant.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// One row of the start test: what lies on disk before the load, and what the record and the folder
// must hold afterwards.
struct StartCase {
    using RecordChanges = std::function<void(SetupOptions&)>;
    using Work = std::function<void(SettingsFixture&)>;
    // The last two arguments have defaults because few rows need them. A nullptr for a function
    // gives an empty std::function, which the test loop checks for before it calls.
    StartCase(const char* name, std::optional<std::string> stored, RecordChanges expectedChanges,
              std::optional<std::string> fileAfter, Work afterStart = nullptr,
              std::optional<std::string> movedAside = std::nullopt)
        : name(name), stored(std::move(stored)), expectedChanges(std::move(expectedChanges)),
          fileAfter(std::move(fileAfter)), afterStart(std::move(afterStart)),
          movedAside(std::move(movedAside)) {}

    const char* name;
    std::optional<std::string> stored;     ///< the settings file before the start; none: no file
    // Applied to a fresh copy of the defaults; an empty function means that the record must equal
    // the defaults.
    RecordChanges expectedChanges;         ///< the record after the start, from the defaults
    std::optional<std::string> fileAfter;  ///< none: the stored file untouched
    // Runs between the load and the comparisons, so the expected record and file must include its
    // effects.
    Work afterStart;                       ///< more work after the start
    // None also demands that no such file exists, because the folder's list of names is compared
    // exactly.
    std::optional<std::string> movedAside; ///< content of user.reg.broken
};

// The rows pin down one rule: values are read in a fixed order, and the first one that is missing
// or of the wrong type ends the reading. It and all later ones take their defaults, and the key is
// written again. A missing Printer is the exception. Each row runs in its own home and checks the
// record, the file's bytes and the names in the folder.
TEST(SetupOptions, StartsFromTheSettingsFileByTheReadRules) {
    const auto defaults = defaultSetupLines();
    // The section line goes in front, because regFile expects each section to start with it.
    auto setupKey = [](std::vector<std::string> lines) {
        lines.insert(lines.begin(), kSetupSection);
        return lines;
    };
    const std::string defaultFile = regFile({setupKey(defaults)});
    // The literal is split after \x7f because E is a hex digit and would otherwise be taken into
    // the escape. The NUL is added as a single char, since a string built from a literal would end
    // there.
    const std::string garbage = std::string("\x7f"
                                            "ELF garbage\n[no]") +
                                '\0' + "x";

    // Stored values that differ from the defaults in every block.
    auto customised = withValue(withValue(withValue(withValue(defaults, "Grayed", "dword:00000001"),
                                                    "Sound", "dword:00000000"),
                                          "Landscape", "dword:00000001"),
                                "Proportion", "dword:00000000");
    // These three values are read after Scaled, the ones above before it. A row that breaks off at
    // Scaled must therefore keep the first group and lose this one.
    customised = withValue(
        withValue(withValue(customised, "Date", "dword:00000001"), "Hotkey", "dword:0000007b"),
        "Printer", "\"PDF\"");
    // The part of the customised record that survives when reading stops right after Proportion.
    // Rows that stop later add their further values to it.
    auto customisedRecordUpToProportion = [](SetupOptions& o) {
        o.Grayed = true;
        o.Sound = false;
        o.Landscape = true;
        o.Proportion = false;
    };

    // The seed is fixed and the generator's sequence is laid down by the standard, so each run
    // tests the same 4096 bytes and a failure can be repeated.
    std::string randomBytes(4096, '\0');
    std::mt19937 random(20261218);
    for (char& c : randomBytes)
        c = char(random());

    std::vector<StartCase> cases = {
        {"no settings file: every default, written in order", std::nullopt, nullptr, defaultFile},
        {"Scaled deleted: read up to it, defaults from it on, all values written",
         regFile({setupKey(withoutValue(customised, "Scaled"))}), customisedRecordUpToProportion,
         regFile(
             {setupKey(appended(withValue(withValue(withValue(withoutValue(customised, "Scaled"),
                                                              "Date", "dword:00000000"),
                                                    "Hotkey", "dword:0000002c"),
                                          "Printer", "\"Default Printer\""),
                                R"("Scaled"=dword:00000001)"))})},
        {"Hotkey stored as a string: defaults from Hotkey on",
         regFile({setupKey(withValue(
             withValue(withValue(customised, "Hotkey", "\"44\""), "Copies", "dword:00000005"),
             "TextInfo", "\"mine\""))}),
         [&](SetupOptions& o) {
             // Date is read before Hotkey and keeps its stored 1. The stored Copies and TextInfo
             // are lost although they are readable, so the expected file is built from the
             // customised lines, which still have the defaults for both.
             customisedRecordUpToProportion(o);
             o.Date = true;
         },
         regFile({setupKey(withValue(withValue(customised, "Hotkey", "dword:0000002c"), "Printer",
                                     "\"Default Printer\""))})},
        {"Sound of another type (hex): defaults from Sound on",
         regFile({setupKey(withValue(withValue(defaults, "Grayed", "dword:00000001"), "Sound",
                                     "hex(4):00,00,00,00"))}),
         [](SetupOptions& o) { o.Grayed = true; },
         regFile({setupKey(withValue(defaults, "Grayed", "dword:00000001"))})},
        {"Printer deleted: an empty printer, no rewrite",
         crlf(regFile({setupKey(
             withValue(withoutValue(withValue(defaults, "Copies", "dword:00000003"), "Printer"),
                       "TextInfo", "\"Fusszeile\""))})),
         [](SetupOptions& o) {
             // The other stored values still count, unlike after a missing Scaled, and the CRLF
             // line ends must come back unchanged, which shows that nothing was written.
             o.Copies = 3;
             o.Printer = "";
             o.TextInfo = "Fusszeile";
         },
         std::nullopt},
        {"Printer stored as a number: defaults from Printer on",
         regFile({setupKey(withValue(withValue(defaults, "Printer", "dword:00000001"), "LoadFolder",
                                     "\"/home/bilder\""))}),
         nullptr, defaultFile},
        {"Delay 3 is kept as it is",
         crlf(regFile({setupKey(withValue(defaults, "Delay", "dword:00000003"))})),
         [](SetupOptions& o) { o.Delay = 3; }, std::nullopt},
        {"any non-zero flag is set; numbers are signed",
         crlf(regFile({setupKey(
             withValue(withValue(withValue(withValue(defaults, "Grayed", "dword:ffffffff"),
                                           "Mirrored", "dword:00000002"),
                                 "Brightness", "dword:ffffff81"),
                       "Color2", "DWORD:00ABCDEF"))})),
         [](SetupOptions& o) {
             // Both ffffffff and 2 count as set. Brightness is read as a signed 32-bit number:
             // ffffff81 is 4294967169, less 4294967296 gives -127. Color2 shows that the type word
             // and the digits may be in capitals.
             o.Grayed = true;
             o.Mirrored = true;
             o.Brightness = -127;
             o.Color2 = 0xABCDEF;
         },
         std::nullopt},
        {"AutoSaveNumber and OptionsPage start at 1 whatever the file holds",
         crlf(regFile({setupKey(appended(appended(defaults, R"("AutoSaveNumber"=dword:00000005)"),
                                         R"("OptionsPage"=dword:00000002)"))})),
         nullptr, std::nullopt},
        {"a file of garbage is moved aside and the defaults written", garbage, nullptr, defaultFile,
         nullptr, garbage},
        {"a file of random bytes is moved aside", randomBytes, nullptr, defaultFile, nullptr,
         randomBytes},
        {"clean-up: other versions gone, this version's key from the record",
         regFile({{kOldVersionSection, R"("Hotkey"=dword:0000007b)"},
                  setupKey(withValue(defaults, "Copies", "dword:00000004")),
                  {kOurSubkeySection, R"("Old"="1")"},
                  {kLookalikeMakerSection, R"("Keep"=dword:00000001)"},
                  {kOtherMakerSection, R"("Blob"=hex:01,02,03)"}}),
         [](SetupOptions& o) {
             // Copies comes from the file, Grayed from the change made in memory after the load.
             // The expected file holds both, and this version's key stands last in it although it
             // was second before.
             o.Copies = 4;
             o.Grayed = true;
         },
         regFile({{kLookalikeMakerSection, R"("Keep"=dword:00000001)"},
                  {kOtherMakerSection, R"("Blob"=hex:01,02,03)"},
                  setupKey(withValue(withValue(defaults, "Copies", "dword:00000004"), "Grayed",
                                     "dword:00000001"))}),
         [](SettingsFixture& f) {
             // Were the key rebuilt from the file instead of the record, Grayed would come out as
             // 0 and the row would fail.
             setupOptions().Grayed = true; // changed in memory, not yet saved
             // The answer has to be in place before the clean-up asks its question.
             f.ui.answerConfirmation(true);
             PurgeMakerKey();
         }},
    };

    // A number that cannot be read is a value that cannot be read: the values before it keep
    // what is stored, it and those after it take their defaults, and all are written again.
    for (const char* malformed : {"dword:100000000", "dword:-1", "dword:12x", "dword:"}) {
        // The four texts are one digit too many for 32 bits, a sign, a trailing letter and no
        // digits at all. Copies is set to 5 behind the bad Hotkey to show that a readable later
        // value is dropped too.
        const auto stored =
            withValue(withValue(customised, "Hotkey", malformed), "Copies", "dword:00000005");
        cases.emplace_back(
            "a malformed number in the middle", regFile({setupKey(stored)}),
            [&](SetupOptions& o) {
                // This function is called after the loop has ended, so it may refer to locals of
                // the test, such as this helper, but not to malformed or stored, which are gone by
                // then.
                customisedRecordUpToProportion(o);
                o.Date = true;
            },
            regFile({setupKey(withValue(withValue(customised, "Hotkey", "dword:0000002c"),
                                        "Printer", "\"Default Printer\""))}));
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.stored.value_or("no file").substr(0, 1200));
        // A new fixture for each row gives it an empty home and its own store, so no row sees the
        // files of the one before.
        SettingsFixture f;
        if (c.stored) {
            ASSERT_TRUE(writeFile(f.settingsPath(), *c.stored));
        }
        // The record does not belong to the fixture and can carry values over from earlier rows.
        // Setting these two away from 1 proves that the load itself puts them back.
        setupOptions().AutoSaveNumber = 9; // as after some automatic saves of an earlier run
        setupOptions().OptionsPage = 2;

        LoadSetupOptions();
        if (c.afterStart)
            c.afterStart(f);

        SetupOptions expected = defaultSetupOptions();
        if (c.expectedChanges)
            c.expectedChanges(expected);
        EXPECT_EQ(describe(setupOptions()), describe(expected));
        // Both sides are optional texts, so a file that is absent does not pass for an empty one.
        // Without an expected text the stored bytes must still be there unchanged.
        EXPECT_EQ(readFile(f.settingsPath()), c.fileAfter ? c.fileAfter : c.stored);
        // The exact set of names also catches a leftover temporary file or a file moved aside
        // without need.
        std::set<std::string> expectedFiles{"user.reg"};
        if (c.movedAside) {
            expectedFiles.insert("user.reg.broken");
            EXPECT_EQ(readFile(f.settingsPath() + ".broken"), c.movedAside);
        }
        EXPECT_EQ(filesIn(f.env.configHome() + "/kapturix"), expectedFiles);
    }
}

/// What the Windows registry editor writes: UTF-16LE with a byte-order mark, CRLF lines.
std::string windowsRegistryExport(const std::vector<std::string>& setupLines) {
    std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n" + kSetupSection + "\r\n";
    for (const auto& line : setupLines)
        utf8 += line + "\r\n";
    // The conversion gives UTF-16 units, so letters outside ASCII, such as the umlauts in the test
    // below, become one unit each instead of two UTF-8 bytes.
    const std::u16string text =
        QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU16String();
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        // Low byte first, whatever the byte order of the machine: ü is the unit 00FC and becomes
        // the bytes FC 00.
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

TEST(SetupOptions, ReadsAnExportOfTheWindowsRegistryEditorAndWritesItsOwnFormat) {
    SettingsFixture f;
    // In the file a quote inside a text is written as \", in the record it is a plain quote. The
    // umlauts show that the text passes through UTF-16 intact.
    auto lines =
        withValue(withValue(withValue(withValue(defaultSetupLines(), "Grayed", "dword:00000001"),
                                      "BMargin", "dword:00000008"),
                            "Printer", "\"Drucker für Büro\""),
                  "TextInfo", "\"Größe \\\"A4\\\"\"");
    const std::string stored = windowsRegistryExport(lines);
    ASSERT_TRUE(writeFile(f.settingsPath(), stored));

    LoadSetupOptions();
    SetupOptions expected = defaultSetupOptions();
    expected.Grayed = true;
    expected.BMargin = 8;
    expected.Printer = "Drucker für Büro";
    expected.TextInfo = "Größe \"A4\"";
    EXPECT_EQ(describe(setupOptions()), describe(expected));
    EXPECT_EQ(readFile(f.settingsPath()), stored) << "a complete read writes nothing";

    // The load left the export as it was, so this save is what turns it into the program's own
    // format, with the same values in the same order.
    SaveSetupOptions();
    std::vector<std::string> section{kSetupSection};
    section.insert(section.end(), lines.begin(), lines.end());
    EXPECT_EQ(readFile(f.settingsPath()), regFile({section}));
}

TEST(SetupOptions, BrokenFilesAreKeptNextToEachOther) {
    SettingsFixture f;
    // Each load moves the garbage aside and writes the defaults in its place, and the next round
    // overwrites those. The copies already set aside must not be replaced, hence the numbered
    // names.
    for (const char* garbage : {"first", "second", "third"}) {
        ASSERT_TRUE(writeFile(f.settingsPath(), garbage));
        LoadSetupOptions();
    }
    EXPECT_EQ(readFile(f.settingsPath() + ".broken"), "first");
    EXPECT_EQ(readFile(f.settingsPath() + ".broken.1"), "second");
    EXPECT_EQ(readFile(f.settingsPath() + ".broken.2"), "third");
    EXPECT_EQ(describe(setupOptions()), describe(defaultSetupOptions()));
}

TEST(SetupOptions, ALoadParsesTheFileOnceASaveNotAtAllAndOutsideEditsAreSeen) {
    SettingsFixture f;
    auto ours = defaultSetupLines();
    ours.insert(ours.begin(), kSetupSection);
    std::vector<std::string> others{"[HKEY_CURRENT_USER\\SOFTWARE\\Other]"};
    // A thousand values the program does not know, in its own key and in a foreign one, make a
    // file in which parsing per value would show in the count. They must also survive the saves.
    for (int i = 0; i < 1000; ++i) {
        ours.push_back("\"Unknown" + std::to_string(i) + "\"=dword:00000001");
        others.push_back("\"Other" + std::to_string(i) + "\"=\"x\"");
    }
    ASSERT_TRUE(writeFile(f.settingsPath(), regFile({ours, others})));

    LoadSetupOptions(); // tests that the key exists, then reads it
    EXPECT_EQ(f.store.parses(), 1);
    setupOptions().Copies = 7;
    SaveSetupOptions();
    // The second save follows a write by the store itself, which must not be taken for an outside
    // edit and lead to another parse.
    SaveSetupOptions();
    EXPECT_EQ(f.store.parses(), 1);
    EXPECT_EQ(readFile(f.settingsPath()),
              regFile({withValue(ours, "Copies", "dword:00000007"), others}));

    // Another program changes the file: the next load reads it again.
    ASSERT_TRUE(
        writeFile(f.settingsPath(), regFile({withValue(ours, "Copies", "dword:00000009")})));
    // The file now has Copies 9 and has lost the foreign section, so a store that relied on what
    // it remembered would still give 7.
    LoadSetupOptions();
    EXPECT_EQ(f.store.parses(), 2);
    EXPECT_EQ(setupOptions().Copies, 9);
}

TEST(SetupOptions, TextsWithEscapesAndOtherKeysSurviveASave) {
    SettingsFixture f;
    auto ours = defaultSetupLines();
    ours.insert(ours.begin(), kSetupSection);
    ours.push_back(R"("Unknown"=hex(2):25,00,00)"); // a value of ours the program does not know
    // Lines that a rewrite could easily alter: a comment, the key's unnamed value, doubled
    // backslashes and hex data continued on a second line. They must come back character for
    // character.
    const std::vector<std::string> before = {
        kOldVersionSection,     "; kept as written",
        R"(@="default value")", R"("Path"="C:\\Programme\\Kapturix")",
        R"("Raw"=hex:01,02,\)", "  03,04"};
    // The same maker name under another root key, placed behind our section to show that the text
    // on both sides of it is kept.
    const std::vector<std::string> after = {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrowind]",
                                            R"("Machine"=dword:00000001)"};
    ASSERT_TRUE(writeFile(f.settingsPath(), regFile({before, ours, after})));
    LoadSetupOptions();

    // Ends in a backslash on purpose: in the file it must be doubled, or it would escape the
    // closing quote.
    setupOptions().TextInfo = "Größe \"50 %\" auf C:\\Bilder\\";
    setupOptions().MSaveFolder = "/home/anna/Bilder/\"neu\"/bild.gif";
    setupOptions().Brightness = -5;
    SaveSetupOptions();

    // Quotes and backslashes get a backslash in front, while the slashes of a Linux path stay as
    // they are. -5 is stored as 4294967296 - 5, which is fffffffb.
    auto saved =
        withValue(withValue(withValue(ours, "TextInfo", R"("Größe \"50 %\" auf C:\\Bilder\\")"),
                            "MSaveFolder", R"("/home/anna/Bilder/\"neu\"/bild.gif")"),
                  "Brightness", "dword:fffffffb");
    EXPECT_EQ(readFile(f.settingsPath()), regFile({before, saved, after}));

    const SetupOptions written = setupOptions();
    // Wipes the record, so that the values compared below can come from the file alone.
    setupOptions() = SetupOptions{};
    LoadSetupOptions();
    EXPECT_EQ(describe(setupOptions()), describe(written));
}

TEST(SetupOptions, CleanUpAsksFirstAndReportsWhenDone) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        SettingsFixture f;
        const std::string stored = regFile({{kOldVersionSection, R"("Sound"=dword:00000000)"}});
        ASSERT_TRUE(writeFile(f.settingsPath(), stored));
        // The record is set directly, because a load writes the defaults when values are missing
        // and would change the file that the No round expects untouched.
        setupOptions() = defaultSetupOptions();
        f.ui.answerConfirmation(yes);

        PurgeMakerKey();

        // The order counts: the beep comes before the question, and the report follows as a third
        // event after Yes alone.
        std::vector<UiEvent> expected(2);
        expected[0].kind = UiEvent::Kind::Beep;
        expected[0].beep = Beep::Question;
        expected[1].kind = UiEvent::Kind::Confirmation;
        expected[1].title = "Confirm";
        expected[1].text = "Die Registry von alten\rKapturix® Versionen bereinigen ?";
        expected[1].buttons = {"&Yes", "&No"};
        expected[1].answer = yes ? "&Yes" : "&No";
        if (yes) {
            UiEvent done;
            done.kind = UiEvent::Kind::Information;
            done.title = "Information";
            done.text = "Registry wurde bereinigt";
            done.buttons = {"OK"};
            expected.push_back(done);
        }
        EXPECT_EQ(f.ui.events(), expected);
        const auto defaults = defaultSetupLines();
        std::vector<std::string> ours{kSetupSection};
        ours.insert(ours.end(), defaults.begin(), defaults.end());
        // After Yes the old version's key is gone and this version's key has been written from the
        // record, though the file did not hold it before. After No the file keeps its bytes.
        EXPECT_EQ(readFile(f.settingsPath()), yes ? regFile({ours}) : stored);
    }
}

/// Every file below `root` with its content.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    // Folders are recorded as well, so even a new empty folder makes two snapshots differ. An
    // unreadable file is entered as "?", and an error while walking the tree throws and fails the
    // test.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[entry.path().string()] =
            entry.is_regular_file() ? readFile(entry.path().string()).value_or("?") : "<dir>";
    return files;
}

TEST(SetupOptions, AStoreThatCannotBeHadWritesNothingAnywhere) {
    // SettingsFixture is not used here, because each round needs a store made for its own
    // configuration folder.
    TestEnvironment env;
    const std::string notAFolder = env.root() + "/config-file";
    ASSERT_TRUE(writeFile(notAFolder, "a file where the configuration folder should be"));
    // The path makes user.reg itself a folder, so the configuration folder is usable but the
    // settings file cannot be opened or replaced as a file.
    ASSERT_TRUE(writeFile(env.configHome() + "/kapturix/user.reg/inside", "a folder, not a file"));

    for (const std::string& configHome : {notAFolder, env.configHome()}) {
        SCOPED_TRACE(configHome);
        // Must come before defaultPath() is called, so that the store gets this round's folder.
        // The 1 replaces a value that is already set.
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        settings::RegistryFile store(settings::RegistryFile::defaultPath());
        platform::ScriptedUi ui;
        // Declared after the store and the UI, so these registrations are destroyed first and
        // never outlive the objects they refer to.
        platform::ScopedService<settings::SettingsStore> installedStore(store);
        platform::ScopedService<platform::Ui> installedUi(ui);
        const auto before = snapshot(env.root());

        LoadSetupOptions();
        EXPECT_EQ(describe(setupOptions()), describe(defaultSetupOptions()));
        SaveSetupOptions();
        // Yes sends the clean-up down the path that would write; after No an unchanged tree would
        // prove nothing.
        ui.answerConfirmation(true);
        PurgeMakerKey();

        EXPECT_EQ(snapshot(env.root()), before);
    }
}

TEST(SetupOptions, ASaveThatDoesNotReachTheDiskIsReportedWithTheFileAndTheReason) {
    struct Case {
        const char* what;
        const char* mountOptions;
        // 200000 bytes cannot fit on a disk of 64k, which is 65536 bytes, so the save fails while
        // writing. On the read-only mount a short text is enough.
        std::string textInfo; // a long footer text fills the small disk
        const char* reason;
    };
    const Case cases[] = {
        {"read-only settings folder", "ro", "Kapturix", "Read-only file system"},
        {"full disk", "size=64k", std::string(200000, 'x'), "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment env;
        const std::string folder = env.configHome() + "/kapturix";
        mkdir(env.configHome().c_str(), 0700); // may be there already
        ScratchMount disk(folder, c.mountOptions);
        // The skip leaves the whole test, so the second case is not tried either when the first
        // mount fails.
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small or read-only folder here (needs root)";
        settings::RegistryFile store(settings::RegistryFile::defaultPath());
        platform::ScriptedUi ui;
        platform::ScopedService<settings::SettingsStore> installedStore(store);
        platform::ScopedService<platform::Ui> installedUi(ui);
        // Set directly and not loaded, since a load may write to this disk itself and the test
        // counts the events of one save.
        setupOptions() = defaultSetupOptions();
        setupOptions().TextInfo = c.textInfo;

        ::testing::internal::CaptureStderr();
        SaveSetupOptions();
        const std::string errors = ::testing::internal::GetCapturedStderr();

        const std::string failure = folder + "/user.reg: " + c.reason;
        // An ASSERT, because the lines below read the first event and must not run when there is
        // none.
        ASSERT_EQ(ui.events().size(), 1u);
        EXPECT_EQ(ui.events()[0].kind, UiEvent::Kind::Error);
        EXPECT_EQ(ui.events()[0].text,
                  "Die Einstellungen konnten nicht gespeichert werden\r\n" + failure);
        // Just the path and the reason are looked for, since the box puts them on a line of their
        // own and standard error need not.
        EXPECT_NE(errors.find(failure), std::string::npos) << errors;
        EXPECT_EQ(setupOptions().TextInfo, c.textInfo) << "the record stays as it was";
        std::error_code ec;
        // Neither user.reg nor a partly written file may remain. If the folder cannot be examined,
        // is_empty returns false and the check fails too.
        EXPECT_TRUE(std::filesystem::is_empty(folder, ec)) << "a temporary file was left";
    }
}

TEST(SetupOptions, ASaveThatSucceedsReportsNothing) {
    SettingsFixture f;
    setupOptions() = defaultSetupOptions();
    ::testing::internal::CaptureStderr();
    // The capture starts right before the save, so the output compared below is that of the save
    // alone, and a single stray line would fail the test.
    SaveSetupOptions();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(f.ui.events().empty());
}

} // namespace
} // namespace kapturix::test
