// Parsing and writing of REGEDIT4 registry exports.
#include "platform/RegistryDocument.h"

#include <cctype>
#include <cstdio>

namespace kapturix::platform {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

/// How many values a key finds by looking at each; a larger key finds them by an index.
constexpr size_t kScannedValues = 16;

/// The name as the indexes hold it: ASCII letters in lower case.
std::string lowerCase(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        c = lowerAscii(c);
    return lower;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameRegistryName(text.substr(0, prefix.size()), prefix);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

/// The text as UTF-8: a UTF-16LE text (recognised by its byte-order mark) is converted, an
/// unpaired surrogate becoming U+FFFD; any other text is taken as it is.
std::string utf8FromUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 2);
    auto unit = [&](size_t i) {
        return uint32_t(uint8_t(text[i])) | uint32_t(uint8_t(text[i + 1])) << 8;
    };
    auto append = [&out](uint32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    };
    constexpr uint32_t kReplacement = 0xFFFD;
    for (size_t i = kUtf16LeByteOrderMark.size(); i + 1 < text.size(); i += 2) {
        const uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                append(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        append(c >= 0xD800 && c < 0xE000 ? kReplacement : c);
    }
    return out;
}

/// Reads the file front to back, one line (or one value running over several) at a time.
/// A line it does not understand is kept as written and costs nothing else.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<RegistryDocument> run() {
        if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            pos_ = kByteOrderMark.size();
        bool recognised = headerFollows();
        RegistryDocument doc;
        doc.reserve(countSectionLines());
        while (!atEnd()) {
            skipBlanks();
            if (atLineEnd()) {
                skipLineEnd();
                continue;
            }
            const size_t lineStart = pos_;
            const char c = text_[pos_];
            if (c == '[') {
                recognised |= parseSection(doc);
            } else if (c == ';') {
                keepLine(doc, restOfLine());
            } else if (!((c == '"' || c == '@') && key_ && parseValue(lineStart))) {
                pos_ = lineStart;
                keepLine(doc, restOfLine());
            }
        }
        if (!recognised)
            return std::nullopt;
        return doc;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    bool atLineEnd() const {
        return atEnd() || text_[pos_] == '\n' ||
               (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n');
    }
    void skipLineEnd() {
        if (!atEnd() && text_[pos_] == '\r')
            ++pos_;
        if (!atEnd() && text_[pos_] == '\n')
            ++pos_;
    }
    void skipBlanks() {
        while (!atEnd() && isBlank(text_[pos_]))
            ++pos_;
    }
    /// The rest of the current line without its end and trailing blanks; moves past the end.
    std::string_view restOfLine() {
        const size_t start = pos_;
        while (!atLineEnd())
            ++pos_;
        std::string_view line = text_.substr(start, pos_ - start);
        skipLineEnd();
        return trimmedRight(line);
    }
    static std::string_view trimmedRight(std::string_view s) {
        while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }
    /// After a value or section only blanks may follow on the line.
    bool endOfLineFollows() {
        skipBlanks();
        if (!atLineEnd())
            return false;
        skipLineEnd();
        return true;
    }
    /// About how many sections follow: the lines that start with "[".
    size_t countSectionLines() const {
        size_t count = 0;
        for (size_t at = text_.find("\n[", pos_); at != std::string_view::npos;
             at = text_.find("\n[", at + 2))
            ++count;
        return count;
    }
    /// Moves past the header line when the text starts with one.
    bool headerFollows() {
        const size_t start = pos_;
        const std::string_view line = restOfLine();
        if (line == kHeader || line == kVersion5Header)
            return true;
        pos_ = start;
        return false;
    }

    /// Keeps a line that is no value as it was written, in the key it stands in.
    void keepLine(RegistryDocument& doc, std::string_view line) {
        if (line.empty()) // a line of nothing but a stray carriage return is a blank line
            return;
        if (key_)
            key_->set({"", RegistryValue::Type::Comment, 0, std::string(line)});
        else
            doc.leadingComments.emplace_back(line);
    }

    /// A section line opens its key; a repeated section continues the earlier one, as an
    /// import merges them. True when the line could be read.
    bool parseSection(RegistryDocument& doc) {
        const std::string_view line = restOfLine();
        const bool readable = line.size() >= 3 && line.back() == ']' &&
                              line[1] != '-'; // "[-Key]" deletes a key: no export has it
        RegistryKey& key = readable ? doc.findOrAdd(line.substr(1, line.size() - 2))
                                    : doc.addUnreadableSection(std::string(line));
        // Adding a key moves the others in memory, never the one just returned.
        key_ = &key;
        return readable;
    }

    /// A quoted text with `\\` and `\"` escapes. A text may run over line ends, but not into
    /// a section line; a name (`withinTheLine`) may not, so that whether a line names a value
    /// depends on that line alone.
    bool parseQuoted(std::string& out, bool withinTheLine = false) {
        if (atEnd() || text_[pos_] != '"')
            return false;
        ++pos_;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            if (c == '\n' && (withinTheLine || (!atEnd() && text_[pos_] == '[')))
                return false;
            if (c == '\\') {
                if (atEnd() || (text_[pos_] != '\\' && text_[pos_] != '"'))
                    return false;
                out += text_[pos_++];
            } else {
                out += c;
            }
        }
        return false;
    }

    /// A value line. False when not even its name can be read; a value whose data cannot be
    /// read is kept as an Unreadable value of its name.
    bool parseValue(size_t lineStart) {
        RegistryValue value;
        if (text_[pos_] == '@')
            ++pos_;
        else if (!parseQuoted(value.name, true) || value.name.empty())
            return false;
        skipBlanks();
        if (atEnd() || text_[pos_] != '=')
            return false;
        ++pos_;
        skipBlanks();
        if (!parseData(value)) {
            pos_ = lineStart; // kept as its first line, which holds the name that finds it
            value.type = RegistryValue::Type::Unreadable;
            value.dword = 0;
            value.data = std::string(restOfLine());
        }
        key_->set(std::move(value));
        return true;
    }

    bool parseData(RegistryValue& value) {
        const std::string_view rest = text_.substr(pos_);
        if (!rest.empty() && rest.front() == '"') {
            value.type = RegistryValue::Type::String;
            return parseQuoted(value.data) && endOfLineFollows();
        }
        if (startsWithNoCase(rest, "dword:")) {
            value.type = RegistryValue::Type::Dword;
            return parseDword(value.dword);
        }
        if (startsWithNoCase(rest, "hex")) {
            value.type = RegistryValue::Type::Other;
            return parseHex(value.data);
        }
        return false;
    }

    bool parseDword(uint32_t& out) {
        pos_ += 6;
        size_t digits = 0;
        uint32_t number = 0;
        while (!atEnd() && isHexDigit(text_[pos_]) && digits < 9) {
            const char c = lowerAscii(text_[pos_++]);
            number = number * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
            ++digits;
        }
        if (digits == 0 || digits > 8)
            return false;
        out = number;
        return endOfLineFollows();
    }

    /// `hex:` or `hex(<type>):` with comma-separated bytes; a line ending in "\" continues on
    /// the next, which is indented as the registry editor writes it. (Lines kept as written
    /// are never indented, so a value that fails here fails the same way when read again.)
    bool parseHex(std::string& raw) {
        const size_t start = pos_;
        pos_ += 3;
        if (!atEnd() && text_[pos_] == '(') {
            ++pos_;
            const size_t typeStart = pos_;
            while (!atEnd() && isHexDigit(text_[pos_]))
                ++pos_;
            if (pos_ == typeStart || atEnd() || text_[pos_] != ')')
                return false;
            ++pos_;
        }
        if (atEnd() || text_[pos_] != ':')
            return false;
        ++pos_;
        while (true) {
            while (!atLineEnd() &&
                   (isHexDigit(text_[pos_]) || text_[pos_] == ',' || isBlank(text_[pos_])))
                ++pos_;
            if (atLineEnd())
                break;
            if (text_[pos_] != '\\')
                return false;
            ++pos_;
            skipBlanks();
            if (!atLineEnd())
                return false;
            skipLineEnd();
            if (!indentedLineFollows())
                return false;
        }
        const size_t end = pos_;
        skipLineEnd();
        raw = std::string(trimmedRight(text_.substr(start, end - start)));
        return true;
    }

    /// True when the line at the position starts with a blank and holds more than blanks.
    bool indentedLineFollows() const {
        if (atEnd() || !isBlank(text_[pos_]))
            return false;
        size_t at = pos_;
        while (at < text_.size() && isBlank(text_[at]))
            ++at;
        return at < text_.size() && text_[at] != '\n' && text_[at] != '\r';
    }

    std::string_view text_;
    size_t pos_ = 0;
    RegistryKey* key_ = nullptr; ///< the key the lines belong to; null before the first section
};

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

bool isBelow(std::string_view path, std::string_view ancestor) {
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
           sameRegistryName(path.substr(0, ancestor.size()), ancestor);
}

} // namespace

bool sameRegistryName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

bool RegistryValue::operator==(const RegistryValue& other) const {
    return name == other.name && type == other.type && dword == other.dword && data == other.data;
}

RegistryKey::RegistryKey(std::string path) : path_(std::move(path)) {}

RegistryKey RegistryKey::withUnreadableSection(std::string sectionLine) {
    RegistryKey key("");
    key.unreadableSection_ = std::move(sectionLine);
    return key;
}

RegistryValue* RegistryKey::find(std::string_view name) {
    if (positions_.empty()) {
        for (auto& value : values_)
            if (value.type != RegistryValue::Type::Comment && sameRegistryName(value.name, name))
                return &value;
        return nullptr;
    }
    const auto found = positions_.find(lowerCase(name));
    return found == positions_.end() ? nullptr : &values_[found->second];
}

const RegistryValue* RegistryKey::find(std::string_view name) const {
    return const_cast<RegistryKey*>(this)->find(name);
}

void RegistryKey::set(RegistryValue value) {
    if (value.type == RegistryValue::Type::Comment) {
        values_.push_back(std::move(value));
        return;
    }
    if (!positions_.empty()) {
        // One look-up finds the value or makes its place.
        const auto [position, added] = positions_.emplace(lowerCase(value.name), values_.size());
        if (added)
            values_.push_back(std::move(value));
        else
            values_[position->second] = std::move(value);
        return;
    }
    if (RegistryValue* existing = find(value.name)) {
        *existing = std::move(value);
        return;
    }
    values_.push_back(std::move(value));
    // Most keys hold a few values, which a scan finds fastest; a large key gets an index.
    if (values_.size() > kScannedValues)
        for (size_t i = 0; i < values_.size(); ++i)
            if (values_[i].type != RegistryValue::Type::Comment)
                positions_.emplace(lowerCase(values_[i].name), i);
}

bool RegistryKey::operator==(const RegistryKey& other) const {
    return path_ == other.path_ && unreadableSection_ == other.unreadableSection_ &&
           values_ == other.values_;
}

RegistryKey* RegistryDocument::find(std::string_view path) {
    const auto found = positions_.find(lowerCase(path));
    return found == positions_.end() ? nullptr : &keys_[found->second];
}

const RegistryKey* RegistryDocument::find(std::string_view path) const {
    return const_cast<RegistryDocument*>(this)->find(path);
}

RegistryKey& RegistryDocument::findOrAdd(std::string_view path) {
    const auto [position, added] = positions_.emplace(lowerCase(path), keys_.size());
    if (added)
        keys_.emplace_back(std::string(path));
    return keys_[position->second];
}

void RegistryDocument::reserve(size_t keys) {
    keys_.reserve(keys);
    positions_.reserve(keys);
}

RegistryKey& RegistryDocument::addUnreadableSection(std::string sectionLine) {
    keys_.push_back(RegistryKey::withUnreadableSection(std::move(sectionLine)));
    return keys_.back();
}

bool RegistryDocument::exists(std::string_view path) const {
    if (find(path))
        return true;
    for (const auto& key : keys_)
        if (isBelow(key.path(), path))
            return true;
    return false;
}

size_t RegistryDocument::erase(std::string_view path) {
    const size_t before = keys_.size();
    std::vector<RegistryKey> kept;
    positions_.clear();
    for (auto& key : keys_) {
        const bool readable = key.unreadableSection().empty();
        if (readable && (sameRegistryName(key.path(), path) || isBelow(key.path(), path)))
            continue;
        if (readable)
            positions_.emplace(lowerCase(key.path()), kept.size());
        kept.push_back(std::move(key));
    }
    keys_ = std::move(kept);
    return before - keys_.size();
}

bool RegistryDocument::operator==(const RegistryDocument& other) const {
    return leadingComments == other.leadingComments && keys_ == other.keys_;
}

std::optional<RegistryDocument> parseRegEdit4(std::string_view text) {
    if (text.substr(0, kUtf16LeByteOrderMark.size()) == kUtf16LeByteOrderMark) {
        const std::string converted = utf8FromUtf16Le(text);
        return Parser(converted).run();
    }
    return Parser(text).run();
}

std::string serialiseRegEdit4(const RegistryDocument& document) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& comment : document.leadingComments)
        out += comment + '\n';
    for (const auto& key : document.keys()) {
        out += '\n';
        if (key.unreadableSection().empty())
            out += '[' + key.path() + "]\n";
        else
            out += key.unreadableSection() + '\n';
        for (const auto& value : key.values()) {
            if (value.type == RegistryValue::Type::Comment ||
                value.type == RegistryValue::Type::Unreadable) {
                out += value.data + '\n';
                continue;
            }
            if (value.name.empty())
                out += '@';
            else
                appendQuoted(out, value.name);
            out += '=';
            switch (value.type) {
            case RegistryValue::Type::Dword: {
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", value.dword);
                out += digits;
                break;
            }
            case RegistryValue::Type::String:
                appendQuoted(out, value.data);
                break;
            default:
                out += value.data;
                break;
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace kapturix::platform
