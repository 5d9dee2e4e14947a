// The picture file formats by extension, and writing the shown picture in one of them.
#include "files/PictureFiles.h"

#include "files/BMPFile.h"
#include "files/FileNames.h"
#include "files/JPEGImage.h"
#include "files/Metafile.h"
#include "files/PNGFile.h"

#include <stdexcept>

namespace kapturix::files {

// Picks a picture format from a file name's extension and hands a picture to the writer of a given
// format. The extension is lowered first, so "A.JPEG" and "a.jpg" both give Jpeg. Loading tests
// ".ico" itself and asks the saving table for the rest, so an extension added there is accepted
// for loading too.
PictureFileFormat saveFormatOf(const std::string& name) {
    const std::string e = lowerCase(fileExtension(name));
    if (e == ".bmp")
        return PictureFileFormat::Bitmap;
    if (e == ".gif")
        return PictureFileFormat::Gif;
    if (e == ".jpg" || e == ".jpeg")
        return PictureFileFormat::Jpeg;
    if (e == ".emf")
        return PictureFileFormat::EnhancedMetafile;
    if (e == ".wmf")
        return PictureFileFormat::WindowsMetafile;
    if (e == ".png")
        return PictureFileFormat::Png;
    return PictureFileFormat::Unknown;
}

PictureFileFormat loadFormatOf(const std::string& name) {
    // Icons are tested here because the saving table would answer Unknown for them.
    if (lowerCase(fileExtension(name)) == ".ico")
        return PictureFileFormat::Icon;
    return saveFormatOf(name);
}

void writePictureFile(PictureFileFormat format, const Picture& picture, ByteSink& sink) {
    switch (format) {
    case PictureFileFormat::Bitmap:
        writeBitmapFile(picture, sink);
        return;
    case PictureFileFormat::Jpeg:
        SaveJPEGPicture(picture, sink);
        return;
    case PictureFileFormat::EnhancedMetafile:
        writeEnhancedMetafile(picture, sink);
        return;
    case PictureFileFormat::WindowsMetafile:
        writeWindowsMetafile(picture, sink);
        return;
    case PictureFileFormat::Png:
        writePngFile(picture, sink);
        return;
    default:
        // Gif, Icon and Unknown end here, before anything has reached the sink.
        throw std::runtime_error("No writer for this picture file format");
    }
}

} // namespace kapturix::files
