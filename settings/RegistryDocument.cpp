// Parsing and writing of REGEDIT4 registry exports.
#include "settings/RegistryDocument.h"

#include <cstring>

namespace kapturix::settings {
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

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameRegistryName(text.substr(0, prefix.size()), prefix);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

/// The characters that end a plain run inside a quoted text.
bool isQuotedSpecial(char c) {
    return c == '"' || c == '\\' || c == '\n';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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
        sectionLines_ = countSectionLines();
        keys_.reserve(sectionLines_.size());
        while (!atEnd()) {
            skipBlanks();
            if (atLineEnd()) {
                skipLineEnd();
                continue;
            }
            const size_t lineStart = pos_;
            const char c = text_[pos_];
            if (c == '[') {
                recognised |= parseSection();
            } else if (c == ';') {
                keepLine(restOfLine());
            } else if (!((c == '"' || c == '@') && key_ && parseValue(lineStart))) {
                pos_ = lineStart;
                keepLine(restOfLine());
            }
        }
        if (!recognised)
            return std::nullopt;
        return RegistryDocument::inFileOrder(std::move(leadingComments_), std::move(keys_));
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
        const void* feed = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
        pos_ = feed ? size_t(static_cast<const char*>(feed) - text_.data()) : text_.size();
        std::string_view line = text_.substr(start, pos_ - start);
        skipLineEnd();
        return trimmedRight(line); // a carriage return before the feed goes with the blanks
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
    /// About how many lines each section that follows holds, in order: a section starts at
    /// a line that starts with "[". Lets the keys make room for their values at once.
    std::vector<uint32_t> countSectionLines() const {
        std::vector<uint32_t> lines;
        for (size_t at = pos_; at < text_.size();) {
            const void* end = std::memchr(text_.data() + at, '\n', text_.size() - at);
            const size_t next =
                end ? size_t(static_cast<const char*>(end) - text_.data()) + 1 : text_.size();
            if (text_[at] == '[')
                lines.push_back(0);
            else if (!lines.empty() && text_[at] != '\n' && text_[at] != '\r')
                ++lines.back(); // blank lines hold nothing
            at = next;
        }
        return lines;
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
    void keepLine(std::string_view line) {
        if (line.empty()) // a line of nothing but a stray carriage return is a blank line
            return;
        if (key_)
            key_->set({"", RegistryValue::Type::Comment, 0, std::string(line)});
        else
            leadingComments_.emplace_back(line);
    }

    /// A section line opens its key (a repeated section continues the earlier one, as an
    /// import merges them, when the document is made). True when the line could be read.
    bool parseSection() {
        const std::string_view line = restOfLine();
        const bool readable = line.size() >= 3 && line.back() == ']' &&
                              line[1] != '-'; // "[-Key]" deletes a key: no export has it
        if (readable)
            keys_.emplace_back(std::string(line.substr(1, line.size() - 2)));
        else
            keys_.push_back(RegistryKey::withUnreadableSection(std::string(line)));
        key_ = &keys_.back(); // the lines below belong to the last key, whatever moved
        if (sectionsRead_ < sectionLines_.size())
            key_->reserve(sectionLines_[sectionsRead_++]);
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
            // The plain run up to the next character that needs a look is taken at once.
            size_t runEnd = pos_;
            while (runEnd < text_.size() && !isQuotedSpecial(text_[runEnd]))
                ++runEnd;
            out.append(text_.data() + pos_, runEnd - pos_);
            pos_ = runEnd;
            if (atEnd())
                break;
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
    std::vector<std::string> leadingComments_;
    std::vector<RegistryKey> keys_; ///< in file order, a repeated section as a key of its own
    RegistryKey* key_ = nullptr;    ///< the key the lines belong to; null before the first section
    std::vector<uint32_t> sectionLines_; ///< from countSectionLines()
    size_t sectionsRead_ = 0;
};

/// `dword:` and the number in eight lower-case hexadecimal digits.
void appendDword(std::string& out, uint32_t number) {
    char digits[] = "dword:00000000";
    for (int i = 13; i >= 6; --i, number >>= 4)
        digits[i] = "0123456789abcdef"[number & 0xF];
    out.append(digits, sizeof digits - 1);
}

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

bool RegistryValue::operator==(const RegistryValue& other) const {
    return name == other.name && type == other.type && dword == other.dword && data == other.data;
}

RegistryKey::RegistryKey(std::string path)
    : section_(std::move(path)), pathHash_(NameIndex::hash(section_)) {}

RegistryKey RegistryKey::withUnreadableSection(std::string sectionLine) {
    RegistryKey key(std::move(sectionLine));
    key.readable_ = false;
    return key;
}

const std::string& RegistryKey::path() const {
    static const std::string none;
    return readable_ ? section_ : none;
}

const std::string& RegistryKey::unreadableSection() const {
    static const std::string none;
    return readable_ ? none : section_;
}

RegistryValue* RegistryKey::find(std::string_view name) {
    if (positions_.empty()) {
        for (auto& value : values_)
            if (value.type != RegistryValue::Type::Comment && sameRegistryName(value.name, name))
                return &value;
        return nullptr;
    }
    const size_t found = positions_.find(name, valueNameAt());
    return found == NameIndex::kMissing ? nullptr : &values_[found];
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
        const size_t position = positions_.findOrAdd(value.name, values_.size(), valueNameAt());
        if (position == values_.size())
            values_.push_back(std::move(value));
        else
            values_[position] = std::move(value);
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
                positions_.findOrAdd(values_[i].name, i, valueNameAt());
}

void RegistryKey::reserve(size_t values) {
    const size_t total = values_.size() + values;
    values_.reserve(total);
    if (total > kScannedValues)
        positions_.reserve(total);
}

bool RegistryKey::operator==(const RegistryKey& other) const {
    return section_ == other.section_ && readable_ == other.readable_ && values_ == other.values_;
}

RegistryKey* RegistryDocument::find(std::string_view path) {
    const size_t found = positions_.find(path, keyPathAt());
    return found == NameIndex::kMissing ? nullptr : &keys_[found];
}

const RegistryKey* RegistryDocument::find(std::string_view path) const {
    return const_cast<RegistryDocument*>(this)->find(path);
}

RegistryKey& RegistryDocument::findOrAdd(std::string_view path) {
    const size_t position = positions_.findOrAdd(path, keys_.size(), keyPathAt());
    if (position == keys_.size())
        keys_.emplace_back(std::string(path));
    return keys_[position];
}

RegistryDocument RegistryDocument::inFileOrder(std::vector<std::string> leadingComments,
                                               std::vector<RegistryKey> keys) {
    RegistryDocument doc;
    doc.leadingComments = std::move(leadingComments);
    doc.keys_ = std::move(keys);
    const size_t count = doc.keys_.size();
    // The index's slots lie anywhere in memory: each key's slot is fetched ahead while the
    // keys before it are placed, so that the misses overlap instead of following each other.
    constexpr size_t kFetchedAhead = 16;
    doc.positions_.reserve(count);
    bool repeated = false;
    std::vector<bool> mergedAway(count, false);
    for (size_t i = 0; i < count; ++i) {
        if (i + kFetchedAhead < count)
            doc.positions_.prefetch(doc.keys_[i + kFetchedAhead].pathHash());
        RegistryKey& key = doc.keys_[i];
        if (!key.unreadableSection().empty())
            continue;
        const size_t first =
            doc.positions_.findOrAdd(key.path(), key.pathHash(), i, doc.keyPathAt());
        if (first == i)
            continue;
        for (RegistryValue& value : key.values_)
            doc.keys_[first].set(std::move(value));
        mergedAway[i] = true;
        repeated = true;
    }
    if (repeated) {
        std::vector<RegistryKey> kept;
        kept.reserve(count);
        for (size_t i = 0; i < count; ++i)
            if (!mergedAway[i])
                kept.push_back(std::move(doc.keys_[i]));
        doc.keys_ = std::move(kept);
        doc.reindex();
    }
    return doc;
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
    for (auto& key : keys_) {
        const bool readable = key.unreadableSection().empty();
        if (readable && (sameRegistryName(key.path(), path) || isBelow(key.path(), path)))
            continue;
        kept.push_back(std::move(key));
    }
    keys_ = std::move(kept);
    reindex();
    return before - keys_.size();
}

void RegistryDocument::reindex() {
    positions_.clear();
    positions_.reserve(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i].unreadableSection().empty())
            positions_.findOrAdd(keys_[i].path(), keys_[i].pathHash(), i, keyPathAt());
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

/// About the length of the written document, a little more rather than less, so that the
/// text is built in one allocation.
size_t writtenLength(const RegistryDocument& document) {
    constexpr size_t kLineExtra = 24; // quotes, "=", a type, escapes of a short text, line end
    size_t length = kHeader.size() + 1;
    for (const auto& comment : document.leadingComments)
        length += comment.size() + 1;
    for (const auto& key : document.keys()) {
        length += key.path().size() + key.unreadableSection().size() + kLineExtra;
        for (const auto& value : key.values())
            length += value.name.size() + value.data.size() + kLineExtra;
    }
    return length;
}

std::string serialiseRegEdit4(const RegistryDocument& document) {
    std::string out;
    out.reserve(writtenLength(document));
    out += kHeader;
    out += '\n';
    for (const auto& comment : document.leadingComments) {
        out += comment;
        out += '\n';
    }
    for (const auto& key : document.keys()) {
        out += '\n';
        if (key.unreadableSection().empty()) {
            out += '[';
            out += key.path();
            out += "]\n";
        } else {
            out += key.unreadableSection();
            out += '\n';
        }
        for (const auto& value : key.values()) {
            if (value.type == RegistryValue::Type::Comment ||
                value.type == RegistryValue::Type::Unreadable) {
                out += value.data;
                out += '\n';
                continue;
            }
            if (value.name.empty())
                out += '@';
            else
                appendQuoted(out, value.name);
            out += '=';
            switch (value.type) {
            case RegistryValue::Type::Dword:
                appendDword(out, value.dword);
                break;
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

} // namespace kapturix::settings
