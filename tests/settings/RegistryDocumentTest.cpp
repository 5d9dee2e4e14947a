// Reading and writing the REGEDIT4 text of the settings file.
#include "settings/RegistryDocument.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace kapturix::settings {
namespace {

using Type = RegistryValue::Type;

// One text takes each kind of entry through reading, comparing, writing and reading again. The
// samples mix CRLF line ends, both cases of the dword mark, a string that spans two lines and a
// hex value continued after a backslash.
TEST(RegistryDocument, ReadsWhatAnExportHolds) {
    const std::string text = "\xEF\xBB\xBFREGEDIT4\r\n"
                             "; exported\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                             "@=\"default\"\r\n"
                             "\"Number\"=DWORD:0000002C\r\n"
                             "\"Short\"=dword:7\r\n"
                             "\"Quoted \\\"name\\\"\"=\"C:\\\\Pfad \\\"x\\\"\"\r\n"
                             "\"Lines\"=\"one\r\ntwo\"\r\n"
                             "\"Blob\"=hex(2):41,00,\\\r\n"
                             "  42,00\r\n"
                             "  ; inside a key\r\n"
                             "[HKEY_CURRENT_USER\\Software\\A\\B]\r\n"
                             "[hkey_current_user\\software\\a]\r\n"
                             "\"Number\"=dword:00000001\r\n";
    const auto doc = parseRegEdit4(text);
    // An assertion rather than an expectation: the lines below dereference the result, so the test
    // has to end here when nothing was parsed.
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->leadingComments, std::vector<std::string>{"; exported"});
    ASSERT_EQ(doc->keys().size(), 2u); // the repeated section is merged into the first
    const RegistryKey& a = doc->keys()[0];
    // Each entry gives name, type, number and text. "Number" keeps its place from the first
    // section but takes the later section's 1 instead of 0x2C. The default value and a comment
    // both have an empty name, so the type tells them apart. Type::Other holds the raw text after
    // the equals sign, with its line break, while the comment loses its indent.
    const std::vector<RegistryValue> expected = {
        {"", Type::String, 0, "default"},
        {"Number", Type::Dword, 1, ""},
        {"Short", Type::Dword, 7, ""},
        {"Quoted \"name\"", Type::String, 0, "C:\\Pfad \"x\""},
        {"Lines", Type::String, 0, "one\r\ntwo"},
        {"Blob", Type::Other, 0, "hex(2):41,00,\\\r\n  42,00"},
        {"", Type::Comment, 0, "; inside a key"},
    };
    EXPECT_EQ(a.values(), expected);
    EXPECT_EQ(doc->keys()[1].path(), "HKEY_CURRENT_USER\\Software\\A\\B");

    // What is written reads back the same.
    const std::string written = serialiseRegEdit4(*doc);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // It also shows that the byte-order mark and the CRLF ends are not written.
    EXPECT_EQ(written.rfind("REGEDIT4\n; exported\n\n[HKEY_CURRENT_USER\\Software\\A]\n", 0), 0u);
    EXPECT_NE(written.find("\"Number\"=dword:00000001\n"), std::string::npos);
    EXPECT_NE(written.find("\"Quoted \\\"name\\\"\"=\"C:\\\\Pfad \\\"x\\\"\"\n"),
              std::string::npos);
    // Both sides are optionals and doc holds a document, so written text that cannot be parsed
    // fails here as well.
    EXPECT_EQ(parseRegEdit4(written), doc);
}

TEST(RegistryDocument, RefusesOnlyATextWithoutAnyStructure) {
    // Strings rather than char pointers, because two texts contain NUL bytes: the last passes its
    // length of 6, where a plain literal would end after 3. The ELF literal is split since E is a
    // hex digit and would otherwise join the \x7f escape. A value line without header or section
    // is not enough, nor is a bracketed name followed by a NUL.
    const std::string refused[] = {
        "",
        "REGEDIT5\n",
        "plain words\n\"A\"=dword:00000001\n",
        std::string("\x7f"
                    "ELF\x01\x02\n[no]") +
            '\0' + "x\n",
        std::string("\xFF\xFE"
                    "x\0y\0",
                    6),
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(parseRegEdit4(text)) << text;
    // A header, or a section line where the header is missing, is enough.
    for (const char* text : {"REGEDIT4\n", "Windows Registry Editor Version 5.00\r\n",
                             "REGEDIT 4\n[K]\n\"A\"=dword:00000001\n"})
        EXPECT_TRUE(parseRegEdit4(text)) << text;
}

TEST(RegistryDocument, ALineThatCannotBeReadCostsOnlyItself) {
    using V = RegistryValue;
    // These two stand around the line under test and must come out unchanged, which shows that
    // reading resumes right after it.
    const V before{"Before", Type::Dword, 1, ""};
    const V after{"After", Type::String, 0, "x"};
    // Where a name can be read, the value becomes Unreadable, with that name and the whole line as
    // its text. For example, dword:100000000 has nine digits and exceeds 32 bits. The @ line
    // counts as named, with the empty name, while an empty name in quotes makes the line a
    // Comment.
    const struct {
        const char* line;
        V becomes;
    } cases[] = {
        {"\"A\"=dword:100000000", {"A", Type::Unreadable, 0, "\"A\"=dword:100000000"}},
        {"\"A\"=dword:-1", {"A", Type::Unreadable, 0, "\"A\"=dword:-1"}},
        {"\"A\"=dword:12x", {"A", Type::Unreadable, 0, "\"A\"=dword:12x"}},
        {"\"A\"=dword:", {"A", Type::Unreadable, 0, "\"A\"=dword:"}},
        {"\"A\"=dword:12 34", {"A", Type::Unreadable, 0, "\"A\"=dword:12 34"}},
        {"\"A\"=\"bad \\n escape\"", {"A", Type::Unreadable, 0, "\"A\"=\"bad \\n escape\""}},
        {"\"A\"=\"text\" junk", {"A", Type::Unreadable, 0, "\"A\"=\"text\" junk"}},
        {"\"A\"=-", {"A", Type::Unreadable, 0, "\"A\"=-"}},
        {"\"A\"=hex:0g", {"A", Type::Unreadable, 0, "\"A\"=hex:0g"}},
        {"\"A\"=hex(:00", {"A", Type::Unreadable, 0, "\"A\"=hex(:00"}},
        {"\"A\"=hex:00,\\ 01", {"A", Type::Unreadable, 0, "\"A\"=hex:00,\\ 01"}},
        {"@=dword:zz", {"", Type::Unreadable, 0, "@=dword:zz"}},
        // No name can be read from these: they are kept as lines of the key.
        {"A=dword:00000001", {"", Type::Comment, 0, "A=dword:00000001"}},
        {"\"\"=dword:00000001", {"", Type::Comment, 0, "\"\"=dword:00000001"}},
        {"plain words", {"", Type::Comment, 0, "plain words"}},
        {"\"A\" dword:1", {"", Type::Comment, 0, "\"A\" dword:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string("REGEDIT4\r\n[K]\r\n\"Before\"=dword:00000001\r\n") +
                                 c.line + "\r\n\"After\"=\"x\"\r\n";
        const auto doc = parseRegEdit4(text);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->keys().size(), 1u);
        const RegistryKey& key = doc->keys()[0];
        EXPECT_EQ(key.values(), (std::vector<V>{before, c.becomes, after}));
        if (c.becomes.type == Type::Unreadable) {
            // Comparing addresses shows that the lookup gives the stored entry itself, at index 1
            // between the two neighbours. For the @ line this is a lookup of the empty name.
            EXPECT_EQ(key.find(c.becomes.name), &key.values()[1]);
        }
        // Written back as it was, and read back the same.
        const std::string written = serialiseRegEdit4(*doc);
        // The line breaks on both sides make this match a whole line, not a part of a longer one.
        EXPECT_NE(written.find(std::string("\n") + c.line + "\n"), std::string::npos);
        EXPECT_EQ(parseRegEdit4(written), doc);
    }
}

TEST(RegistryDocument, LinesThatAreNoValueOrSectionAreKeptWhereTheyStand) {
    const std::string text = "REGEDIT4\n"
                             "\"Loose\"=dword:00000001\n" // a value before any key
                             "[-HKEY_CURRENT_USER\\Deleted]\n"
                             "\"Hidden\"=dword:00000002\n"
                             "[HKEY_CURRENT_USER\\Open\n"
                             "\"Lost\"=dword:00000003\n"
                             "[HKEY_CURRENT_USER\\Good]\n"
                             "\"Open\"=\"no end\n"
                             "\"Kept\"=dword:00000004\n"
                             "\"Blob\"=hex:01,\\\n"
                             "  zz\n";
    const auto doc = parseRegEdit4(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->leadingComments, std::vector<std::string>{"\"Loose\"=dword:00000001"});
    // Both unreadable section lines open an entry of their own. Otherwise "Hidden" and "Lost"
    // would land among the loose lines or in another key.
    ASSERT_EQ(doc->keys().size(), 3u);
    // The values below a section line that cannot be read belong to no key that can be found.
    EXPECT_EQ(doc->keys()[0].unreadableSection(), "[-HKEY_CURRENT_USER\\Deleted]");
    EXPECT_EQ(doc->keys()[1].unreadableSection(), "[HKEY_CURRENT_USER\\Open");
    // Values below an unreadable section line are still parsed as usual; it is the path lookup
    // that does not reach them.
    EXPECT_EQ(doc->keys()[1].values(), (std::vector<RegistryValue>{{"Lost", Type::Dword, 3, ""}}));
    EXPECT_FALSE(doc->exists("HKEY_CURRENT_USER\\Deleted"));
    EXPECT_FALSE(doc->exists("HKEY_CURRENT_USER\\Open"));
    // A string that never ends costs its first line; a broken continuation its value.
    const RegistryKey* good = doc->find("HKEY_CURRENT_USER\\Good");
    ASSERT_TRUE(good);
    // The next quote after "no end" is the one that opens "Kept", yet the string does not swallow
    // that line. The hex value keeps its trailing backslash, and the zz line after it becomes an
    // entry of its own, without its indent.
    EXPECT_EQ(good->values(), (std::vector<RegistryValue>{
                                  {"Open", Type::Unreadable, 0, "\"Open\"=\"no end"},
                                  {"Kept", Type::Dword, 4, ""},
                                  {"Blob", Type::Unreadable, 0, "\"Blob\"=hex:01,\\"},
                                  {"", Type::Comment, 0, "zz"},
                              }));
    EXPECT_EQ(parseRegEdit4(serialiseRegEdit4(*doc)), doc);
}

/// The text as UTF-16LE with a byte-order mark, as the Windows registry editor writes it.
std::string utf16LeExport(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    // Works on code units, not characters, so a surrogate pair gives four bytes and a lone
    // surrogate passes through unchanged, which the test below needs. The low byte goes first:
    // 0x002C becomes 2C 00.
    for (const char16_t unit : text) {
        out += char(unit & 0xFF);
        out += char(unit >> 8);
    }
    return out;
}

TEST(RegistryDocument, ReadsTheUtf16ExportOfTheWindowsRegistryEditor) {
    const std::string text = utf16LeExport(u"Windows Registry Editor Version 5.00\r\n"
                                           u"\r\n"
                                           u"[HKEY_CURRENT_USER\\Software\\Größe]\r\n"
                                           u"\"Hotkey\"=dword:0000002c\r\n"
                                           u"\"Text\"=\"Grüße \U0001F600 \\\"x\\\"\"\r\n"
                                           u"\"Broken\"=\"\xD800\"\r\n"
                                           u"\"Path\"=hex(2):25,00,00,00\r\n");
    const auto doc = parseRegEdit4(text);
    ASSERT_TRUE(doc);
    const RegistryKey* key = doc->find("HKEY_CURRENT_USER\\Software\\Größe");
    ASSERT_TRUE(key);
    // The surrogate pair becomes one four-byte UTF-8 character, and the lone 0xD800 becomes
    // U+FFFD, the bytes EF BF BD. 0000002c is 2 * 16 + 12 = 44. The hex(2) bytes stay as text and
    // are not decoded.
    EXPECT_EQ(key->values(), (std::vector<RegistryValue>{
                                 {"Hotkey", Type::Dword, 44, ""},
                                 {"Text", Type::String, 0, "Grüße \xF0\x9F\x98\x80 \"x\""},
                                 {"Broken", Type::String, 0, "\xEF\xBF\xBD"},
                                 {"Path", Type::Other, 0, "hex(2):25,00,00,00"},
                             }));
    // Written in the program's own format, UTF-8 with LF lines.
    const std::string written = serialiseRegEdit4(*doc);
    EXPECT_EQ(written.rfind("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Größe]\n", 0), 0u);
    EXPECT_EQ(parseRegEdit4(written), doc);
}

TEST(RegistryDocument, KeysHaveTheirSubkeysBelowThemOnly) {
    auto doc = parseRegEdit4("REGEDIT4\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind\\V3\\Setup]\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\OSTROWIND\\V4]\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\OstrowindTools]\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrowind]\n");
    ASSERT_TRUE(doc);
    // No section names this path itself; it exists through the keys below it.
    EXPECT_TRUE(doc->exists("HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind"));
    EXPECT_TRUE(doc->exists("hkey_current_user\\software\\ostrowind\\v3"));
    // A path has to end at a whole component, so the beginning of a name is no parent.
    EXPECT_FALSE(doc->exists("HKEY_CURRENT_USER\\SOFTWARE\\Ostro"));
    // The two are V3\Setup and V4, matched despite the different case. The Tools key merely shares
    // the leading letters, and the last key lies under another root.
    EXPECT_EQ(doc->erase("HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind"), 2u);
    ASSERT_EQ(doc->keys().size(), 2u);
    EXPECT_EQ(doc->keys()[0].path(), "HKEY_CURRENT_USER\\SOFTWARE\\OstrowindTools");
    EXPECT_EQ(doc->keys()[1].path(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrowind");
    // Lookups follow the erasure.
    EXPECT_TRUE(doc->find("hkey_local_machine\\software\\ostrowind"));
    EXPECT_FALSE(doc->find("HKEY_CURRENT_USER\\SOFTWARE\\OSTROWIND\\V4"));
}

// Value names and key paths are found in any ASCII case, in small keys (scanned) and large
// ones (indexed), at every length; bytes that only resemble letters are never folded.
TEST(RegistryDocument, NamesMatchInAnyAsciiCaseAndOnlyThere) {
    std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\Many]\n";
    std::vector<std::string> names;
    // Even places take letters from Q to W and odd ones from a to g, so length 4 gives "QbSd".
    // Each name is the beginning of the next, so a match that ignored the length would return the
    // wrong entry.
    for (size_t length = 1; length <= 40; ++length) {
        std::string name;
        for (size_t i = 0; i < length; ++i)
            name += char((i % 2 ? 'a' : 'Q') + i % 7);
        names.push_back(name);
        // The decimal digits are read back as hexadecimal, 40 as 0x40, which does not matter here
        // because the numbers are not compared.
        text += '"' + name + "\"=dword:" + std::to_string(length) + "\n";
    }
    // Pairs that differ in one bit where no ASCII letter is: '@' and '`', '[' and '{',
    // and two non-ASCII bytes whose low seven bits are 'A' and 'a'.
    const std::string lookalikes[][2] = {{"@x", "`x"}, {"[x", "{x"}, {"\xC1x", "\xE1x"}};
    for (const auto& pair : lookalikes)
        text += '"' + pair[0] + "\"=dword:1\n";
    text += "[HKEY_CURRENT_USER\\Few]\n\"Only\"=dword:1\n";
    // The same names serve as key paths too, since paths and value names are looked up separately.
    for (const auto& pair : lookalikes)
        text += "[HKEY_CURRENT_USER\\" + pair[0] + "]\n";
    const auto doc = parseRegEdit4(text);
    ASSERT_TRUE(doc);

    const RegistryKey* many = doc->find("hkey_current_user\\MANY");
    ASSERT_TRUE(many);
    // Toggles the case of each letter, so "QbSd" is looked up as "qBsD". The cast is needed
    // because isalpha is undefined for negative char values.
    auto flipped = [](std::string name) {
        for (char& c : name)
            if (std::isalpha(static_cast<unsigned char>(c)))
                c = char(c ^ 0x20);
        return name;
    };
    for (const auto& name : names) {
        const RegistryValue* found = many->find(flipped(name));
        ASSERT_TRUE(found) << name;
        // The entry found carries the spelling of the file, not that of the lookup, and comparing
        // it also rules out a neighbour of another length.
        EXPECT_EQ(found->name, name);
    }
    for (const auto& pair : lookalikes) {
        EXPECT_TRUE(many->find(pair[0])) << pair[0];
        EXPECT_FALSE(many->find(pair[1])) << pair[1];
        EXPECT_TRUE(doc->find("HKEY_CURRENT_USER\\" + pair[0])) << pair[0];
        EXPECT_FALSE(doc->find("HKEY_CURRENT_USER\\" + pair[1])) << pair[1];
    }
    const RegistryKey* few = doc->find("HKEY_CURRENT_USER\\few");
    ASSERT_TRUE(few);
    EXPECT_TRUE(few->find("oNLY"));
    // The small key must compare whole names as well: a beginning of "Only" is no match.
    EXPECT_FALSE(few->find("Onl"));
}

} // namespace
} // namespace kapturix::settings
