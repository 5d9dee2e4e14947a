// The parts of picture file names, the completion of save names and the automatic save names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kapturix::files {

/// The folder separator of this platform.
inline constexpr char kFolderSeparator = '/';

/// From the last "." after the last folder separator to the end, the dot included; empty
/// when there is no such dot.
std::string fileExtension(const std::string& name);
/// The name after the last folder separator, less its extension.
std::string fileBaseName(const std::string& name);
/// Everything up to and including the last folder separator; empty for a bare name.
std::string fileFolder(const std::string& name);
/// ASCII lower case; extensions are compared and written in lower case.
std::string lowerCase(std::string text);

/// The filters of the save dialog, counted from 1 as the dialog counts them.
enum SaveFilter {
    kSaveFilterAll = 1,
    kSaveFilterGif,
    kSaveFilterBitmaps,
    kSaveFilterJpegs,
    kSaveFilterMetaFiles,
    kSaveFilterPng
};

/// Completes a name typed into the save dialog: its extension (in lower case) stays when the
/// chosen filter allows it, otherwise it becomes the filter's own or, under "All" and unknown
/// filters, "." + `defaultExtension`. Under "All" with the default extension "gif", Bild.txt
/// becomes Bild.gif, BILD.GIF becomes BILD.gif and a.b.png stays a.b.png.
std::string fixSaveExtension(const std::string& name, int filterIndex,
                             const std::string& defaultExtension);

/// The file a save writes: folder and base name of `name`, the decimal `number` when it is
/// above 0, and the extension in lower case (MeinBild.GIF, 10 → MeinBild10.gif).
std::string numberedTarget(const std::string& name, int32_t number);

/// The first number from `number` on whose numberedTarget() `exists` denies, so automatic
/// saves continue past the files of earlier runs instead of overwriting them. Numbers below 1
/// are tried as given (they add no digits). Gives up at the largest number.
int32_t firstFreeNumber(const std::string& name, int32_t number,
                        const std::function<bool(const std::string&)>& exists);

} // namespace kapturix::files
