// Parsing and writing of REGEDIT4 registry exports.
#include "platform/RegistryDocument.h"

#include <cctype>
#include <cstdio>

namespace kapturix::platform {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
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

/// Reads the file front to back. Every method returns false on text it does not understand.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<RegistryDocument> run() {
        if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            pos_ = kByteOrderMark.size();
        if (trimmedRight(restOfLine()) != kHeader)
            return std::nullopt;
        RegistryDocument doc;
        while (!atEnd()) {
            skipBlanks();
            if (atLineEnd()) {
                skipLineEnd();
                continue;
            }
            const char c = text_[pos_];
            bool ok = false;
            if (c == '[')
                ok = parseSection(doc);
            else if (c == ';')
                ok = parseComment(doc);
            else if ((c == '"' || c == '@') && !doc.keys.empty())
                ok = parseValue(doc.keys.back());
            if (!ok)
                return std::nullopt;
        }
        mergeRepeatedSections(doc);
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
    /// The rest of the current line without its end; moves past the line end.
    std::string_view restOfLine() {
        const size_t start = pos_;
        while (!atLineEnd())
            ++pos_;
        std::string_view line = text_.substr(start, pos_ - start);
        skipLineEnd();
        return line;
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

    bool parseSection(RegistryDocument& doc) {
        std::string_view line = trimmedRight(restOfLine());
        if (line.size() < 3 || line.back() != ']')
            return false;
        std::string_view path = line.substr(1, line.size() - 2);
        if (path.front() == '-') // a deletion instruction, not an export
            return false;
        doc.keys.push_back(RegistryKey{std::string(path), {}});
        return true;
    }

    bool parseComment(RegistryDocument& doc) {
        std::string line(trimmedRight(restOfLine()));
        if (doc.keys.empty())
            doc.leadingComments.push_back(std::move(line));
        else
            doc.keys.back().values.push_back(
                {"", RegistryValue::Type::Comment, 0, std::move(line)});
        return true;
    }

    /// A quoted text with `\\` and `\"` escapes; it may run over line ends.
    bool parseQuoted(std::string& out) {
        if (atEnd() || text_[pos_] != '"')
            return false;
        ++pos_;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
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

    bool parseValue(RegistryKey& key) {
        RegistryValue value;
        if (text_[pos_] == '@')
            ++pos_;
        else if (!parseQuoted(value.name) || value.name.empty())
            return false;
        skipBlanks();
        if (atEnd() || text_[pos_] != '=')
            return false;
        ++pos_;
        skipBlanks();
        std::string_view rest = text_.substr(pos_);
        bool ok = false;
        if (!rest.empty() && rest.front() == '"') {
            value.type = RegistryValue::Type::String;
            ok = parseQuoted(value.data) && endOfLineFollows();
        } else if (startsWithNoCase(rest, "dword:")) {
            value.type = RegistryValue::Type::Dword;
            ok = parseDword(value.dword);
        } else if (startsWithNoCase(rest, "hex")) {
            value.type = RegistryValue::Type::Other;
            ok = parseHex(value.data);
        }
        if (ok)
            key.set(std::move(value));
        return ok;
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

    /// `hex:` or `hex(<type>):` with comma-separated bytes; a line ending in "\" continues.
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
        size_t end = pos_;
        while (true) {
            while (!atLineEnd() &&
                   (isHexDigit(text_[pos_]) || text_[pos_] == ',' || isBlank(text_[pos_])))
                ++pos_;
            if (!atEnd() && text_[pos_] == '\\') {
                ++pos_;
                skipBlanks();
                if (!atLineEnd())
                    return false;
                skipLineEnd();
                if (atEnd()) // the promised next line is missing
                    return false;
                continue;
            }
            if (!atLineEnd())
                return false;
            end = pos_;
            skipLineEnd();
            break;
        }
        raw = std::string(trimmedRight(text_.substr(start, end - start)));
        return true;
    }

    /// An import merges repeated sections into one key; so does the parser.
    static void mergeRepeatedSections(RegistryDocument& doc) {
        std::vector<RegistryKey> merged;
        for (auto& key : doc.keys) {
            RegistryKey* earlier = nullptr;
            for (auto& m : merged)
                if (sameRegistryName(m.path, key.path))
                    earlier = &m;
            if (!earlier) {
                merged.push_back(std::move(key));
                continue;
            }
            for (auto& value : key.values) {
                if (value.type == RegistryValue::Type::Comment)
                    earlier->values.push_back(std::move(value));
                else
                    earlier->set(std::move(value));
            }
        }
        doc.keys = std::move(merged);
    }

    std::string_view text_;
    size_t pos_ = 0;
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

RegistryValue* RegistryKey::find(std::string_view name) {
    for (auto& value : values)
        if (value.type != RegistryValue::Type::Comment && sameRegistryName(value.name, name))
            return &value;
    return nullptr;
}

const RegistryValue* RegistryKey::find(std::string_view name) const {
    return const_cast<RegistryKey*>(this)->find(name);
}

void RegistryKey::set(RegistryValue value) {
    if (RegistryValue* existing = find(value.name))
        *existing = std::move(value);
    else
        values.push_back(std::move(value));
}

bool RegistryKey::operator==(const RegistryKey& other) const {
    return path == other.path && values == other.values;
}

RegistryKey* RegistryDocument::find(std::string_view path) {
    for (auto& key : keys)
        if (sameRegistryName(key.path, path))
            return &key;
    return nullptr;
}

const RegistryKey* RegistryDocument::find(std::string_view path) const {
    return const_cast<RegistryDocument*>(this)->find(path);
}

RegistryKey& RegistryDocument::findOrAdd(std::string_view path) {
    if (RegistryKey* key = find(path))
        return *key;
    keys.push_back(RegistryKey{std::string(path), {}});
    return keys.back();
}

bool RegistryDocument::exists(std::string_view path) const {
    for (const auto& key : keys)
        if (sameRegistryName(key.path, path) || isBelow(key.path, path))
            return true;
    return false;
}

size_t RegistryDocument::erase(std::string_view path) {
    const size_t before = keys.size();
    std::vector<RegistryKey> kept;
    for (auto& key : keys)
        if (!sameRegistryName(key.path, path) && !isBelow(key.path, path))
            kept.push_back(std::move(key));
    keys = std::move(kept);
    return before - keys.size();
}

bool RegistryDocument::operator==(const RegistryDocument& other) const {
    return leadingComments == other.leadingComments && keys == other.keys;
}

std::optional<RegistryDocument> parseRegEdit4(std::string_view text) {
    return Parser(text).run();
}

std::string serialiseRegEdit4(const RegistryDocument& document) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& comment : document.leadingComments)
        out += comment + '\n';
    for (const auto& key : document.keys) {
        out += '\n';
        out += '[' + key.path + "]\n";
        for (const auto& value : key.values) {
            if (value.type == RegistryValue::Type::Comment) {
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
