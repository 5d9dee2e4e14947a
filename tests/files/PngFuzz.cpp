// Fuzz target of the PNG load path: reading any bytes, and writing what was read so that it
// reads back with the same pixels; the whole-file reader of colour rows on the same bytes,
// whose colours, where both readers take the file, are libpng's.
#include "files/PNGColourRead.h"
#include "files/PNGFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace kapturix;
using namespace kapturix::files;

namespace {

bool sameColours(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    std::vector<uint8_t> rowA(size_t(a.width()) * 3), rowB(rowA.size());
    for (int y = 0; y < a.height(); ++y) {
        a.readRow24(y, rowA.data());
        b.readRow24(y, rowB.data());
        if (rowA != rowB)
            return false;
    }
    return true;
}

// The whole-file reader: any bytes, and its colours of RGB rows against libpng's `general`
// (null when libpng refused the file). RGBA rows differ by design: libpng's reader draws
// them over white, this one drops the alpha.
void checkColourReader(const uint8_t* data, size_t size, const Picture* general) {
    std::optional<ColourPngHeader> header;
    Picture mine;
    try {
        header = colourPngHeader(data, size);
        if (!header || uint64_t(header->width) * uint64_t(header->height) > (uint64_t(1) << 22))
            return;
        mine = readColourPngArea(data, size, {0, 0, header->width, header->height});
    } catch (const EPNG&) {
        return;
    } catch (const PictureError&) {
        return;
    }
    if (general && !header->alpha && !sameColours(mine, *general))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Picture picture;
    try {
        picture = readPngFile(ByteSource(data, size));
    } catch (const EPNG&) {
        checkColourReader(data, size, nullptr);
        return 0;
    } catch (const PictureError&) {
        checkColourReader(data, size, nullptr);
        return 0;
    }
    checkColourReader(data, size, &picture);
    // Writing time grows with the declared size, not with the input.
    if (uint64_t(picture.width()) * uint64_t(picture.height()) > (uint64_t(1) << 22))
        return 0;
    VectorByteSink sink;
    writePngFile(picture, sink);
    const Picture back = readPngFile(ByteSource(sink.bytes()));
    if (!sameColours(back, picture))
        std::abort();
    return 0;
}
