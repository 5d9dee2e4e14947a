// Reading and writing the REGEDIT4 text of the settings file.
#include "platform/RegistryDocument.h"

#include <gtest/gtest.h>

namespace kapturix::platform {
namespace {

using Type = RegistryValue::Type;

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
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->leadingComments, std::vector<std::string>{"; exported"});
    ASSERT_EQ(doc->keys.size(), 2u); // the repeated section is merged into the first
    const RegistryKey& a = doc->keys[0];
    const std::vector<RegistryValue> expected = {
        {"", Type::String, 0, "default"},
        {"Number", Type::Dword, 1, ""},
        {"Short", Type::Dword, 7, ""},
        {"Quoted \"name\"", Type::String, 0, "C:\\Pfad \"x\""},
        {"Lines", Type::String, 0, "one\r\ntwo"},
        {"Blob", Type::Other, 0, "hex(2):41,00,\\\r\n  42,00"},
        {"", Type::Comment, 0, "; inside a key"},
    };
    EXPECT_EQ(a.values, expected);
    EXPECT_EQ(doc->keys[1].path, "HKEY_CURRENT_USER\\Software\\A\\B");

    // What is written reads back the same.
    const std::string written = serialiseRegEdit4(*doc);
    EXPECT_EQ(written.rfind("REGEDIT4\n; exported\n\n[HKEY_CURRENT_USER\\Software\\A]\n", 0), 0u);
    EXPECT_NE(written.find("\"Number\"=dword:00000001\n"), std::string::npos);
    EXPECT_NE(written.find("\"Quoted \\\"name\\\"\"=\"C:\\\\Pfad \\\"x\\\"\"\n"),
              std::string::npos);
    EXPECT_EQ(parseRegEdit4(written), doc);
}

TEST(RegistryDocument, RefusesAFileItDoesNotWhollyUnderstand) {
    const char* const broken[] = {
        "",
        "REGEDIT5\n",
        "Windows Registry Editor Version 5.00\n",
        "REGEDIT4\n\"Before\"=dword:00000001\n",
        "REGEDIT4\n[K]\n\"A\"=dword:123456789\n",
        "REGEDIT4\n[K]\n\"A\"=dword:\n",
        "REGEDIT4\n[K]\n\"A\"=dword:12 34\n",
        "REGEDIT4\n[K]\n\"A\"=\"unterminated\n",
        "REGEDIT4\n[K]\n\"A\"=\"bad \\n escape\"\n",
        "REGEDIT4\n[K]\n\"A\"=\"text\" junk\n",
        "REGEDIT4\n[K]\n\"A\"=-\n",
        "REGEDIT4\n[K]\n\"A\"=hex:0g\n",
        "REGEDIT4\n[K]\n\"A\"=hex(:00\n",
        "REGEDIT4\n[K]\n\"A\"=hex:00,\\ 01\n",
        "REGEDIT4\n[K]\n\"A\"=hex:00,\\\n", // continued onto a line that is not there
        "REGEDIT4\n[K]\nA=dword:00000001\n",
        "REGEDIT4\n[K]\n\"\"=dword:00000001\n",
        "REGEDIT4\n[-K]\n",
        "REGEDIT4\n[K\n",
        "REGEDIT4\n[]\n",
        "REGEDIT4\nplain words\n",
    };
    for (const char* text : broken)
        EXPECT_FALSE(parseRegEdit4(text)) << text;
}

TEST(RegistryDocument, KeysHaveTheirSubkeysBelowThemOnly) {
    auto doc = parseRegEdit4("REGEDIT4\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind\\V3\\Setup]\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\OSTROWIND\\V4]\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\OstrowindTools]\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrowind]\n");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->exists("HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind"));
    EXPECT_TRUE(doc->exists("hkey_current_user\\software\\ostrowind\\v3"));
    EXPECT_FALSE(doc->exists("HKEY_CURRENT_USER\\SOFTWARE\\Ostro"));
    EXPECT_EQ(doc->erase("HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind"), 2u);
    ASSERT_EQ(doc->keys.size(), 2u);
    EXPECT_EQ(doc->keys[0].path, "HKEY_CURRENT_USER\\SOFTWARE\\OstrowindTools");
    EXPECT_EQ(doc->keys[1].path, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrowind");
}

} // namespace
} // namespace kapturix::platform
