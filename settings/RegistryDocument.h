// The settings file's contents: registry keys and values in the REGEDIT4 export format.
#pragma once

#include "settings/NameIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kapturix::settings {

/// One line of a key: a named value, or a line kept as written.
struct RegistryValue {
    enum class Type {
        Dword,      ///< 32-bit integer, `"Name"=dword:0000002c`
        String,     ///< `"Name"="text"`
        Other,      ///< any other type (`hex:`, `hex(2):`...), kept as written
        Unreadable, ///< a value whose data cannot be read (`"Name"=dword:12x`), kept as written
        Comment,    ///< a `;` line or a line that is no value at all; has no name, never found
    };
    std::string name; ///< empty for the key's default value `@`
    Type type = Type::String;
    uint32_t dword = 0;
    /// String: the text without escapes. Other: everything after "=" as written, continuation
    /// lines included. Unreadable and Comment: the whole line.
    std::string data;

    bool operator==(const RegistryValue& other) const;
};

/// One key: its full path ("HKEY_CURRENT_USER\SOFTWARE\...") and its lines in file order.
/// A key whose section line cannot be read has no path: it keeps that line and the lines
/// below it as they were, and no path ever finds it.
class RegistryKey {
public:
    explicit RegistryKey(std::string path);
    /// The key of a section line that cannot be read, which it keeps as written.
    static RegistryKey withUnreadableSection(std::string sectionLine);

    /// The full path; empty for a key whose section line cannot be read.
    const std::string& path() const;
    /// The section line as written when it cannot be read; empty otherwise.
    const std::string& unreadableSection() const;
    /// NameIndex::hash() of the path, kept from the key's making.
    uint32_t pathHash() const { return pathHash_; }
    const std::vector<RegistryValue>& values() const { return values_; }

    /// The value of that name (ASCII case ignored), or null. Takes about the same time
    /// however many values the key has.
    RegistryValue* find(std::string_view name);
    const RegistryValue* find(std::string_view name) const;
    /// Makes room for that many more values, so that a large key is read without growing
    /// step by step.
    void reserve(size_t values);
    /// Replaces the value of `value.name` in place, or appends it; a comment is appended.
    void set(RegistryValue value);

    bool operator==(const RegistryKey& other) const;

private:
    friend class RegistryDocument; // merges a repeated section's values into the first

    auto valueNameAt() const {
        return [this](size_t i) -> std::string_view { return values_[i].name; };
    }

    std::string section_;  ///< the path, or the section line that cannot be read
    bool readable_ = true; ///< whether section_ is a path
    uint32_t pathHash_ = 0;
    std::vector<RegistryValue> values_;
    NameIndex positions_; ///< the named values' positions in values_, once the key is large
};

/// A whole file. Key paths compare without regard to ASCII case; a key exists when it or
/// a key below it has a section.
class RegistryDocument {
public:
    /// Lines before the first key, kept as written: comments and lines that are no section.
    std::vector<std::string> leadingComments;

    const std::vector<RegistryKey>& keys() const { return keys_; }
    /// The key of that path, or null. Takes about the same time however many keys there are.
    RegistryKey* find(std::string_view path);
    const RegistryKey* find(std::string_view path) const;
    /// The key of that path, appended empty when missing.
    RegistryKey& findOrAdd(std::string_view path);
    /// The document of the keys as a file lists them: a repeated section continues the first
    /// of its path, as an import merges them.
    static RegistryDocument inFileOrder(std::vector<std::string> leadingComments,
                                        std::vector<RegistryKey> keys);
    bool exists(std::string_view path) const;
    /// Removes the key and every key below it; returns how many sections went.
    size_t erase(std::string_view path);

    bool operator==(const RegistryDocument& other) const;

private:
    auto keyPathAt() const {
        return [this](size_t i) -> std::string_view { return keys_[i].path(); };
    }

    /// Indexes every readable key anew, after keys moved.
    void reindex();

    std::vector<RegistryKey> keys_;
    NameIndex positions_; ///< the readable keys' positions in keys_
};

/// Parses a registry export: "REGEDIT4" (UTF-8, optional byte-order mark) or "Windows
/// Registry Editor Version 5.00" (UTF-16LE with its byte-order mark, as the Windows registry
/// editor writes it, or UTF-8); LF or CRLF lines. A string may span lines; a value of another
/// type may continue over lines ending in "\". A line that cannot be read costs only itself:
/// a value line whose data is not understood becomes an Unreadable value of its name, a
/// section line that is not understood a key without a path, any other line a Comment. Nothing
/// when the text has no recognisable structure at all (neither a header nor a section line).
/// Takes time in proportion to the text's length.
std::optional<RegistryDocument> parseRegEdit4(std::string_view text);

/// Writes the document as REGEDIT4 in UTF-8 with LF lines: the header line, then each key as
/// a section followed by a blank line; lines kept as written are written as they were.
/// Parsing the result gives the document back.
std::string serialiseRegEdit4(const RegistryDocument& document);

} // namespace kapturix::settings
