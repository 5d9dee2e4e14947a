// Fuzz target of the bitmap reader: bitmap files and packed bitmaps, and what is read is
// written and read again with the same colours.
#include "files/BMPFile.h"
#include "files/DibInternal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kapturix;
using namespace kapturix::files;

namespace {

// Small inputs may describe RLE pictures of up to a gigabyte, which are legal but spend the
// run on clearing memory; they are skipped above 16 million pixels. So are those of more
// than a million rows (a picture one pixel wide, say), whose round trip below spends the
// run on per-row work under the fuzzer's instrumentation.
bool isHugeRle(const uint8_t* data, size_t size) {
    try {
        const dib::DibHeader h = dib::readHeader(ByteSource(data, size));
        const uint64_t rows = uint64_t(h.height);
        return (h.compression == dib::kRle4 || h.compression == dib::kRle8) &&
               (uint64_t(h.width) * rows > (uint64_t(1) << 24) || rows > (uint64_t(1) << 20));
    } catch (const PictureFileError&) {
        return false;
    }
}

void writeAndReadAgain(const Picture& picture) {
    VectorByteSink sink;
    writeBitmapFile(picture, sink);
    const Picture again = readBitmapFile(ByteSource(sink.bytes()));
    if (again.width() != picture.width() || again.height() != picture.height())
        abort();
    if (picture.format() != PixelFormat::Custom) {
        if (!(again == picture))
            abort();
        return;
    }
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (again.pixel(x, y) != picture.pixel(x, y))
                abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 14 && !isHugeRle(data + 14, size - 14)) {
        try {
            writeAndReadAgain(readBitmapFile(ByteSource(data, size)));
        } catch (const PictureFileError&) {
        }
    }
    // The same bytes as a packed bitmap, as the clipboard and metafiles hand them over.
    if (!isHugeRle(data, size)) {
        try {
            decodePackedDib(ByteSource(data, size));
        } catch (const PictureFileError&) {
        }
    }
    return 0;
}
