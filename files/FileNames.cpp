// The parts of picture file names, the completion of save names and the automatic save names.
#include "files/FileNames.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace kapturix::files {

namespace {

// Splits a path into folder, base name and extension, and builds save names from those parts. The
// three parts join back into the original name, so the builders can swap the extension or put
// digits before it and leave the rest as it was. All splitting starts from this index just past
// the last separator, 0 for a bare name. No state is kept between calls.
size_t nameStart(const std::string& name) {
    const size_t separator = name.rfind(kFolderSeparator);
    return separator == std::string::npos ? 0 : separator + 1;
}

bool isOneOf(const std::string& extension, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const char* e) { return extension == e; });
}

} // namespace

std::string fileExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot inside a folder name must not count: in "a.b/pic" the dot is at 1 and the name starts
    // at 4, so the extension is empty.
    if (dot == std::string::npos || dot < nameStart(name))
        return {};
    return name.substr(dot);
}

std::string fileBaseName(const std::string& name) {
    const std::string last = name.substr(nameStart(name));
    // The extension is always a suffix of the last part, so the subtraction cannot wrap; ".png"
    // gives an empty base name.
    return last.substr(0, last.size() - fileExtension(name).size());
}

std::string fileFolder(const std::string& name) {
    return name.substr(0, nameStart(name));
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string fixSaveExtension(const std::string& name, int filterIndex,
                             const std::string& defaultExtension) {
    std::string e = lowerCase(fileExtension(name));
    switch (filterIndex) {
    case kSaveFilterAll:
        // An empty extension matches nothing here, so a bare name also gets the default.
        if (!isOneOf(e, {".jpg", ".jpeg", ".gif", ".wmf", ".emf", ".bmp", ".png"}))
            e = "." + defaultExtension;
        break;
    case kSaveFilterGif:
        e = ".gif";
        break;
    case kSaveFilterBitmaps:
        e = ".bmp";
        break;
    case kSaveFilterJpegs:
        if (!isOneOf(e, {".jpg", ".jpeg"}))
            e = ".jpg";
        break;
    case kSaveFilterMetaFiles:
        if (!isOneOf(e, {".emf", ".wmf"}))
            e = ".emf";
        break;
    case kSaveFilterPng:
        e = ".png";
        break;
    default:
        e = "." + defaultExtension;
        break;
    }
    return fileFolder(name) + fileBaseName(name) + e;
}

std::string numberedTarget(const std::string& name, int32_t number) {
    const std::string digits = number > 0 ? std::to_string(number) : std::string();
    return fileFolder(name) + fileBaseName(name) + digits + lowerCase(fileExtension(name));
}

int32_t firstFreeNumber(const std::string& name, int32_t number,
                        const std::function<bool(const std::string&)>& exists) {
    // The limit is tested first, so the increment cannot overflow, and the largest number is
    // returned without asking `exists`.
    while (number < std::numeric_limits<int32_t>::max() && exists(numberedTarget(name, number)))
        ++number;
    return number;
}

} // namespace kapturix::files
