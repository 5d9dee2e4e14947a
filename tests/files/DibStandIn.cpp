// A 24-bit-only stand-in for the shared bitmap codec, built into the metafile tests while the
// codec itself is not part of the tree.
#include "files/Dib.h"

#include <cstring>

namespace kapturix::files {
namespace {

// Overwrites four bytes already present at `at`, lowest byte first; it never grows `out`, so the
// caller sizes the buffer beforehand.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

EncodedDib encodeDib(const Picture& picture) {
    EncodedDib dib;
    const int w = picture.width(), h = picture.height();
    // Rows are padded to a multiple of four bytes: a width of 3 has 72 bits, (72 + 31) / 32 gives
    // 3 units, so 12 bytes hold 9 bytes of colour.
    const size_t stride = ((size_t(w) * 24 + 31) / 32) * 4;
    dib.info.assign(40, 0);
    put32(dib.info, 0, 40);
    put32(dib.info, 4, uint32_t(w));
    put32(dib.info, 8, uint32_t(h));
    // Planes and bit count are 16-bit fields; their high bytes keep the zero from assign().
    dib.info[12] = 1;
    dib.info[14] = 24;
    put32(dib.info, 20, uint32_t(stride * size_t(h)));
    dib.bits.assign(stride * size_t(h), 0);
    // The positive height written above means bottom-up storage, so the top row of the picture
    // goes into the last stride.
    for (int y = 0; y < h; ++y)
        picture.readRow24(y, dib.bits.data() + stride * size_t(h - 1 - y));
    return dib;
}

Picture decodeDib(ByteSource info, ByteSource bits) {
    if (info.remaining() < 40 || get32(info.current()) < 40)
        throw PictureFileError("Unsupported bitmap");
    const uint8_t* p = info.current();
    const int32_t w = int32_t(get32(p + 4)), h = int32_t(get32(p + 8));
    const int bpp = p[14] | (p[15] << 8);
    // The lower limit on h also keeps the negation below from overflowing.
    if (w <= 0 || h == 0 || w > 65536 || h > 65536 || h < -65536 || get32(p + 16) != 0 ||
        (bpp != 24 && bpp != 32))
        throw PictureFileError("Unsupported bitmap");
    const int rows = h < 0 ? -h : h;
    const size_t stride = ((size_t(w) * size_t(bpp) + 31) / 32) * 4;
    // Dividing avoids a product of stride and rows; the stride is at least 4 because w is positive
    // by now.
    if (bits.remaining() / stride < size_t(rows))
        throw PictureFileError("Bitmap data too short");
    Picture picture(w, rows, PixelFormat::Bits24);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < rows; ++y) {
        // A negative height marks rows stored top-down, which are read in order.
        const uint8_t* src = bits.current() + stride * size_t(h < 0 ? y : rows - 1 - y);
        // With 32 bits per pixel the fourth byte is skipped.
        for (int x = 0; x < w; ++x)
            std::memcpy(&row[size_t(x) * 3], src + size_t(x) * size_t(bpp / 8), 3);
        picture.writeRow24(y, row.data());
    }
    return picture;
}

Picture decodePackedDib(ByteSource data) {
    if (data.remaining() < 40)
        throw PictureFileError("Unsupported bitmap");
    const uint32_t header = get32(data.current());
    // Checked before the header size serves as an offset, since a larger value would make the
    // subtraction below wrap around.
    if (header < 40 || header > data.remaining())
        throw PictureFileError("Unsupported bitmap");
    return decodeDib(data, ByteSource(data.current() + header, data.remaining() - header));
}

} // namespace kapturix::files
