// Fuzz target of the icon reader, with a stand-in PNG decoder whose answers come from the
// input (sizes, pixels, and now and then an inconsistent or failed result).
#include "files/ICOFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace kapturix;
using namespace kapturix::files;

namespace {

RgbaImage standInPng(ByteSource png) {
    const uint8_t* p = png.current();
    const size_t n = png.remaining();
    if (n < 12 || p[8] == 0xFF)
        throw std::runtime_error("cannot decode");
    RgbaImage image;
    image.width = 1 + p[9] % 64;
    image.height = 1 + p[10] % 64;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 4 - (p[11] == 0xFF));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = p[i % n];
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const Picture icon = readIconFile(ByteSource(data, size), standInPng);
        if (icon.width() != kStandardIconSize || icon.height() != kStandardIconSize)
            abort();
    } catch (const PictureFileError&) {
    }
    return 0;
}
