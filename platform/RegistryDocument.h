// The settings file's contents: registry keys and values in the REGEDIT4 export format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kapturix::platform {

/// One line of a key: a named value, or a comment line kept as written.
struct RegistryValue {
    enum class Type {
        Dword,   ///< 32-bit integer, `"Name"=dword:0000002c`
        String,  ///< `"Name"="text"`
        Other,   ///< any other type (`hex:`, `hex(2):`...), kept as written
        Comment, ///< a `;` line; has no name and is never found by name
    };
    std::string name; ///< empty for the key's default value `@`
    Type type = Type::String;
    uint32_t dword = 0;
    /// String: the text without escapes. Other: everything after "=" as written, continuation
    /// lines included. Comment: the whole line.
    std::string data;

    bool operator==(const RegistryValue& other) const;
};

/// One key: its full path ("HKEY_CURRENT_USER\SOFTWARE\...") and its lines in file order.
struct RegistryKey {
    std::string path;
    std::vector<RegistryValue> values;

    /// The value of that name (ASCII case ignored), or null.
    RegistryValue* find(std::string_view name);
    const RegistryValue* find(std::string_view name) const;
    /// Replaces the value of `value.name` in place, or appends it.
    void set(RegistryValue value);

    bool operator==(const RegistryKey& other) const;
};

/// A whole file. Key paths compare without regard to ASCII case; a key exists when it or
/// a key below it has a section.
struct RegistryDocument {
    std::vector<std::string> leadingComments; ///< `;` lines before the first key
    std::vector<RegistryKey> keys;

    RegistryKey* find(std::string_view path);
    const RegistryKey* find(std::string_view path) const;
    /// The key of that path, appended empty when missing.
    RegistryKey& findOrAdd(std::string_view path);
    bool exists(std::string_view path) const;
    /// Removes the key and every key below it; returns how many sections went.
    size_t erase(std::string_view path);

    bool operator==(const RegistryDocument& other) const;
};

/// Parses a REGEDIT4 file (LF or CRLF lines, optional UTF-8 byte-order mark). A string may
/// span lines; a value of another type may continue over lines ending in "\". Nothing when
/// any line is not understood, so that a damaged file is never half read.
std::optional<RegistryDocument> parseRegEdit4(std::string_view text);

/// Writes the document as REGEDIT4 with LF lines: the header line, then each key as a
/// section followed by a blank line. Parsing the result gives the document back.
std::string serialiseRegEdit4(const RegistryDocument& document);

/// ASCII case-insensitive equality, the registry's rule for key paths and value names.
bool sameRegistryName(std::string_view a, std::string_view b);

} // namespace kapturix::platform
