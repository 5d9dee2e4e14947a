// Reading and writing device-independent bitmaps: headers, colour tables, masks, RLE rows.
#include "files/Dib.h"

#include "files/DibInternal.h"

#include <cstring>
#include <limits>
#include <string>

namespace kapturix::files {
namespace dib {
namespace {

// Puts the value together byte by byte, least significant first, so `p` needs no alignment; the
// caller has to make sure that two bytes are there. Bytes 28 00 give 40.
std::uint16_t loadU16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
std::uint32_t loadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Takes the same 32 bits as a signed number: FE FF FF FF gives -2, the way a top-down bitmap
// states a height of two rows.
std::int32_t loadI32(const std::uint8_t* p) {
    return std::int32_t(loadU32(p));
}

// Keeps the low 16 bits of `value` and drops the rest, which lets appendU32 build on it.
void appendU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    appendU16(out, value & 0xFFFF);
    appendU16(out, value >> 16);
}

std::string sizeText(std::uint64_t width, std::uint64_t height, int bitCount) {
    return std::to_string(width) + " x " + std::to_string(height) + " at " +
           std::to_string(bitCount) + " bits";
}

bool isHeaderSizeKnown(std::uint32_t size) {
    return size == kCoreHeaderSize || size == kInfoHeaderSize || size == kV2HeaderSize ||
           size == kV3HeaderSize || size == kV4HeaderSize || size == kV5HeaderSize;
}

bool isBitCountKnown(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The bytes the pixels themselves take, without the padding that rowStride() adds: 10 pixels at 1
// bit need (10 + 7) / 8 = 2 bytes.
std::uint64_t packedRowBytes(std::uint64_t width, int bitCount) {
    return (width * std::uint64_t(bitCount) + 7) / 8;
}

// With both sides below 2^31 and at most 32 bits per pixel, the product stays under 2^64, so a
// huge size cannot wrap round to a small one and pass.
void checkPictureSize(std::uint64_t width, std::uint64_t height, int bitCount) {
    if (packedRowBytes(width, bitCount) * height > kMaxPictureBytes) {
        throw PictureFileError("Bitmap too large: " + sizeText(width, height, bitCount));
    }
}

// Later steps rely on these pairings: decodePixels() chooses 4-bit or 8-bit runs from the
// compression alone, and readMasks() builds its layout from the bit count.
void checkCompression(const DibHeader& h) {
    switch (h.compression) {
    case kRgb:
        return;
    case kRle8:
    case kRle4:
        if (h.bitCount != (h.compression == kRle8 ? 8 : 4)) {
            throw PictureFileError("RLE compression does not fit " + std::to_string(h.bitCount) +
                                   " bits per pixel");
        }
        // RleDecoder counts its rows from the bottom and does not look at `topDown`, so a top-down
        // picture would come out upside down.
        if (h.topDown) {
            throw PictureFileError("An RLE compressed bitmap cannot be top-down");
        }
        return;
    case kBitfields:
    case kAlphaBitfields:
        if (h.bitCount != 16 && h.bitCount != 32) {
            throw PictureFileError("Bit fields need 16 or 32 bits per pixel, not " +
                                   std::to_string(h.bitCount));
        }
        return;
    case kJpeg:
    case kPng:
        throw PictureFileError("JPEG or PNG compressed bitmaps are not supported");
    default:
        throw PictureFileError("Unknown bitmap compression " + std::to_string(h.compression));
    }
}

// The channel masks of a BITFIELDS bitmap: after a 40-byte header, inside the longer ones
// (the alpha mask from the 56-byte header on).
void readMasks(DibHeader& h, const std::uint8_t* data, std::size_t size, std::size_t& offset) {
    // The masks start 40 bytes in for either kind of header, so one pointer serves both; what
    // differs is whether they count as part of the header.
    const std::uint8_t* masks = data + kInfoHeaderSize;
    if (h.headerSize == kInfoHeaderSize) {
        const std::size_t count = h.compression == kAlphaBitfields ? 4 : 3;
        // `offset` is still the header size here, which readHeader() has checked against `size`,
        // so the subtraction cannot wrap. Three masks need 12 bytes, four need 16.
        if (size - offset < 4 * count) {
            throw PictureFileError("Bitmap channel masks truncated");
        }
        // Masks behind a 40-byte header push the colour table back. In a longer header they lie
        // within the header size, which `offset` already covers.
        offset += 4 * count;
    }
    h.layout = ChannelLayout{h.bitCount, loadU32(masks), loadU32(masks + 4), loadU32(masks + 8)};
    const bool hasAlpha = h.headerSize >= kV3HeaderSize ||
                          (h.headerSize == kInfoHeaderSize && h.compression == kAlphaBitfields);
    // Where there is no alpha mask, the four bytes after the blue mask belong to something else,
    // such as the colour table, or may lie past the data; they must not be read.
    h.alphaMask = hasAlpha ? loadU32(masks + 12) : 0;
    if (!h.layout.isValid()) {
        throw PictureFileError("Invalid bitmap channel masks");
    }
}

// Used when the file gives no masks. 16 bits then mean the 15-bit layout, which is why
// compressionOf() has the 16-bit layout written with masks.
ChannelLayout defaultLayout(int bitCount) {
    switch (bitCount) {
    case 16:
        return layoutOf15Bit();
    case 24:
        return layoutOf24Bit();
    default:
        return layoutOf32Bit();
    }
}

// Colour tables: RGBQUADs (blue, green, red, unused), or RGBTRIPLEs after a core header.
void readColorTable(DibHeader& h, std::uint32_t colorsUsed, const std::uint8_t* data,
                    std::size_t size, std::size_t& offset) {
    const bool core = h.headerSize == kCoreHeaderSize;
    const std::size_t entryBytes = core ? 3 : 4;
    // Whole entries that fit in what is left; `offset` is at most `size` here, so the difference
    // cannot wrap.
    const std::size_t available = (size - offset) / entryBytes;
    std::uint64_t count = colorsUsed;
    if (h.bitCount <= 8) {
        const std::uint64_t full = std::uint64_t(1) << h.bitCount;
        if (core) {
            // A core header has no colour count; a table cut short by the pixel offset is
            // as long as the room it has.
            count = std::min<std::uint64_t>(full, available);
        } else if (count == 0) {
            // A count of 0 stands for the full table, for example 16 entries at 4 bits.
            count = full;
        } else if (count > full) {
            throw PictureFileError("Colour table of " + std::to_string(count) + " entries for " +
                                   std::to_string(h.bitCount) + " bits per pixel");
        }
    }
    // Applies to deeper bitmaps too, whose count comes straight from the file. It keeps `offset`
    // within the data after the table is skipped, which decodePackedDib() needs, and bounds the
    // count before it is multiplied by the entry size.
    if (count > available) {
        throw PictureFileError("Bitmap colour table truncated");
    }
    // Reached with a core header whose data ends before one whole entry; for the other headers a 0
    // has already become the full count.
    if (h.bitCount <= 8 && count == 0) {
        throw PictureFileError("Bitmap colour table missing");
    }
    if (h.bitCount <= 8) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = data + offset + i * entryBytes;
            // Entries are stored blue first, so the red value is the third byte.
            h.colorTable.push_back(rgbColor(e[2], e[1], e[0]));
        }
    }
    // Deeper bitmaps may carry a table as a hint for palette displays; it is skipped.
    offset += std::size_t(count) * entryBytes;
}

// Writes the pixels of RLE8 or RLE4 data into a bottom-up picture, checking every run.
class RleDecoder {
public:
    RleDecoder(Picture& picture, bool fourBits)
        : picture_(picture), fourBits_(fourBits), width_(picture.width()),
          height_(picture.height()) {}

    // Data comes in pairs: a count above 0 repeats the second byte, a count of 0 makes it a
    // command. `i` never exceeds `size` at the head of the loop, so `size - i` cannot wrap. Data
    // that stops without an end-of-bitmap command is an error.
    void decode(const std::uint8_t* data, std::size_t size) {
        std::size_t i = 0;
        for (;;) {
            if (size - i < 2) {
                throw PictureFileError("RLE data ends before the end of the bitmap");
            }
            const int count = data[i];
            const std::uint8_t value = data[i + 1];
            i += 2;
            if (count > 0) {
                // One check covers the whole run, because put() moves `x_` but leaves `y_` alone.
                checkRun();
                for (int k = 0; k < count; ++k) {
                    // With 4 bits the two halves of the byte take turns, high half first: count 5
                    // and value 0x12 write 1, 2, 1, 2, 1.
                    put(fourBits_ ? ((k & 1) ? value & 0x0F : value >> 4) : value);
                }
                continue;
            }
            switch (value) {
            case 0: // end of line
                x_ = 0;
                // `y_` may become equal to `height_`: the top row can have its own line end before
                // the end of the bitmap. Pixels after that are refused by checkRun().
                if (++y_ > height_) {
                    throw PictureFileError("RLE line end below the picture");
                }
                break;
            case 1: // end of bitmap
                // Bytes after this command are ignored.
                return;
            case 2: // delta: move right and up
                if (size - i < 2) {
                    throw PictureFileError("RLE data ends before the end of the bitmap");
                }
                // The bytes 00 02 05 01 move 5 pixels right and 1 row up; the pixels passed over
                // are left as they were.
                x_ += data[i];
                y_ += data[i + 1];
                i += 2;
                // Standing just past the last column or row is allowed, as nothing is written
                // there: put() drops the pixels or checkRun() refuses the run.
                if (x_ > width_ || y_ > height_) {
                    throw PictureFileError("RLE delta moves outside the picture");
                }
                break;
            default: { // absolute run of `value` pixels, padded to a 16-bit boundary
                // Five pixels take (5 + 1) / 2 = 3 bytes with 4 bits and 5 bytes with 8.
                const std::size_t bytes = fourBits_ ? (value + 1) / 2 : value;
                if (size - i < bytes) {
                    throw PictureFileError("RLE data ends before the end of the bitmap");
                }
                checkRun();
                for (int k = 0; k < value; ++k) {
                    const std::uint8_t b = data[i + std::size_t(fourBits_ ? k / 2 : k)];
                    put(fourBits_ ? ((k & 1) ? b & 0x0F : b >> 4) : b);
                }
                // Three data bytes are followed by one of padding, so `i` moves on by 4.
                i += bytes + (bytes & 1);
                // The padding byte of a last run may be absent, which leaves `i` one past `size`.
                // Without this limit `size - i` would wrap at the next check and let reads go
                // beyond the data.
                if (i > size) {
                    i = size;
                }
                break;
            }
            }
        }
    }

private:
    // Runs may reach past the row's end: some writers encode the row's padding pixels
    // before the end of line. Those pixels are dropped; a run below the picture is damage.
    void checkRun() const {
        // Also keeps the row number that put() computes, `height_ - 1 - y_`, from going below 0.
        if (y_ >= height_) {
            throw PictureFileError("RLE run outside the picture");
        }
    }

    void put(unsigned index) {
        // `x_` stays at `width_` from here on, so further pixels are dropped until a line end
        // resets it.
        if (x_ >= width_) {
            return;
        }
        std::uint8_t* row = picture_.row(height_ - 1 - y_);
        if (fourBits_) {
            // Even columns use the high half of the byte, odd ones the low half. Column 3 is the
            // low half of byte 1, and the mask keeps column 2 in the high half.
            const int shift = (x_ & 1) ? 0 : 4;
            row[x_ >> 1] = std::uint8_t((row[x_ >> 1] & ~(0x0F << shift)) | (index << shift));
        } else {
            row[x_] = std::uint8_t(index);
        }
        ++x_;
    }

    Picture& picture_;
    bool fourBits_;
    int width_;
    int height_;
    int x_ = 0;
    int y_ = 0; // rows from the bottom
};

// Turns the picture's own errors into PictureFileError, so callers of the decoder meet a damaged
// colour table or layout as a file error.
Picture makePicture(const DibHeader& h) {
    checkPictureSize(std::uint64_t(h.width), std::uint64_t(h.height), h.bitCount);
    try {
        switch (h.bitCount) {
        case 1:
            return Picture(h.width, h.height, PixelFormat::Bits1, Palette(h.colorTable));
        case 4:
            return Picture(h.width, h.height, PixelFormat::Bits4, Palette(h.colorTable));
        case 8:
            return Picture(h.width, h.height, PixelFormat::Bits8, Palette(h.colorTable));
        default:
            return Picture(h.width, h.height, h.layout);
        }
    } catch (const PictureError& e) {
        throw PictureFileError(e.what());
    }
}

// Uncompressed rows must all be there (the last one without its padding); checked before
// the picture is allocated, so a short file cannot make a large picture.
void checkRowsPresent(const DibHeader& h, ByteSource bits) {
    // `height - 1` would otherwise be -1 and turn into a huge unsigned number.
    if (h.height == 0) {
        return;
    }
    // For 3 x 2 pixels at 24 bits the stride is 12 and a packed row 9, so 12 + 9 = 21 bytes are
    // enough.
    const std::uint64_t stride = rowStride(std::uint64_t(h.width), h.bitCount);
    const std::uint64_t needed =
        stride * std::uint64_t(h.height - 1) + packedRowBytes(std::uint64_t(h.width), h.bitCount);
    if (bits.remaining() < needed) {
        throw PictureFileError("Bitmap pixel data truncated: " + std::to_string(needed) +
                               " bytes needed, " + std::to_string(bits.remaining()) + " present");
    }
}

// Needs checkRowsPresent() to have passed, as nothing is checked here. That check promises just
// the packed bytes of the last row, so the picture's stride, which sets the length copied, must
// not be larger.
void copyRows(Picture& picture, const DibHeader& h, ByteSource bits) {
    if (h.height == 0 || h.width == 0) {
        return;
    }
    const std::uint64_t stride = rowStride(std::uint64_t(h.width), h.bitCount);
    const std::uint8_t* data = bits.current();
    for (int r = 0; r < h.height; ++r) {
        // In a bottom-up file of 4 rows, the first stored row goes to picture row 3.
        const int y = h.topDown ? r : h.height - 1 - r;
        std::memcpy(picture.row(y), data + std::size_t(r) * std::size_t(stride), picture.stride());
        // Equal pictures compare equal whatever the file left in bits no colour uses.
        picture.clearUnusedBitsInRow(y);
    }
}

std::uint32_t compressionOf(const Picture& picture) {
    return picture.format() == PixelFormat::Bits16 ? kBitfields : kRgb;
}

// The storage bits a picture is written with: its own for the fixed formats, 32 for the
// display's and custom layouts.
int encodedBitCount(const Picture& picture) {
    return fixedColorBits(picture.format()) ? picture.bitsPerPixel() : 32;
}

// The order of the appends is the file format: they fill the 40 bytes at the offsets where
// readHeader() looks for them, then come the masks or the colour table.
std::vector<std::uint8_t> encodeInfo(const Picture& picture, int bitCount,
                                     std::uint64_t imageSize) {
    std::vector<std::uint8_t> info;
    const Palette& palette = picture.palette();
    // A palette picture without colours still gets one entry: its indices all show black.
    const std::size_t colors = bitCount <= 8 ? std::max<std::size_t>(palette.size(), 1) : 0;
    appendU32(info, kInfoHeaderSize);
    appendU32(info, std::uint32_t(picture.width()));
    // A positive height marks the rows as bottom-up, the order in which encodeDib() stores them.
    appendU32(info, std::uint32_t(picture.height()));
    appendU16(info, 1);
    appendU16(info, std::uint32_t(bitCount));
    appendU32(info, compressionOf(picture));
    appendU32(info, std::uint32_t(imageSize));
    appendU32(info, 3780); // 96 dots per inch
    appendU32(info, 3780);
    appendU32(info, std::uint32_t(colors));
    appendU32(info, 0);
    if (compressionOf(picture) == kBitfields) {
        const ChannelLayout layout = layoutOf16Bit();
        appendU32(info, layout.redMask);
        appendU32(info, layout.greenMask);
        appendU32(info, layout.blueMask);
    }
    for (std::size_t i = 0; i < colors; ++i) {
        const Color c = i < palette.size() ? palette[i] : kBlack;
        info.insert(info.end(), {colorBlue(c), colorGreen(c), colorRed(c), 0});
    }
    return info;
}

// One stored row of a picture that is written as 32 bits blue, green, red, unused.
void encodeRow32(const Picture& picture, int y, std::vector<std::uint8_t>& bgr, std::uint8_t* out) {
    // The layout already matches the file's, so the row is copied as it is; just the fourth byte
    // is cleared, to keep whatever the picture holds there out of the file.
    if (picture.layout() == layoutOf32Bit()) {
        std::memcpy(out, picture.row(y), std::size_t(picture.width()) * 4);
        for (int x = 0; x < picture.width(); ++x) {
            out[4 * x + 3] = 0;
        }
        return;
    }
    // `bgr` must have room for three bytes per pixel; encodeDib() sizes it once and reuses it for
    // each row.
    picture.readRow24(y, bgr.data());
    for (int x = 0; x < picture.width(); ++x) {
        out[4 * x] = bgr[3 * std::size_t(x)];
        out[4 * x + 1] = bgr[3 * std::size_t(x) + 1];
        out[4 * x + 2] = bgr[3 * std::size_t(x) + 2];
        out[4 * x + 3] = 0;
    }
}

} // namespace

std::uint64_t rowStride(std::uint64_t width, int bitCount) {
    // Rounds up to whole 32-bit units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 units,
    // 12 bytes.
    return (width * std::uint64_t(bitCount) + 31) / 32 * 4;
}

// Each step depends on the one before: the header size is checked before fields are read, depth
// and compression before the masks, and the masks are passed before the colour table is looked
// for. `offset` carries the position from one to the next.
DibHeader readHeader(ByteSource info) {
    const std::uint8_t* data = info.current();
    const std::size_t size = info.remaining();
    if (size < 4) {
        throw PictureFileError("Bitmap header truncated");
    }
    DibHeader h;
    h.headerSize = loadU32(data);
    if (!isHeaderSizeKnown(h.headerSize)) {
        throw PictureFileError("Unsupported bitmap header size " + std::to_string(h.headerSize));
    }
    if (size < h.headerSize) {
        throw PictureFileError("Bitmap header truncated");
    }
    std::int64_t height = 0;
    int planes = 0;
    std::uint32_t colorsUsed = 0;
    // The short header has 16-bit unsigned sides and no compression or colour count, so its
    // bitmaps are always bottom-up.
    if (h.headerSize == kCoreHeaderSize) {
        h.width = loadU16(data + 4);
        height = loadU16(data + 6);
        planes = loadU16(data + 8);
        h.bitCount = loadU16(data + 10);
    } else {
        const std::int32_t width = loadI32(data + 4);
        if (width < 0) {
            throw PictureFileError("Negative bitmap width " + std::to_string(width));
        }
        h.width = width;
        height = loadI32(data + 8);
        planes = loadU16(data + 12);
        h.bitCount = loadU16(data + 14);
        h.compression = loadU32(data + 16);
        h.compressedSize = loadU32(data + 20);
        colorsUsed = loadU32(data + 32);
    }
    if (planes != 1) {
        throw PictureFileError("Bitmap with " + std::to_string(planes) + " planes");
    }
    if (!isBitCountKnown(h.bitCount)) {
        throw PictureFileError("Unsupported bitmap depth of " + std::to_string(h.bitCount) +
                               " bits");
    }
    // The height is held in 64 bits because -2147483648 has no positive 32-bit counterpart; it
    // becomes 2147483648 here and is refused just below.
    h.topDown = height < 0;
    height = h.topDown ? -height : height;
    if (height > std::numeric_limits<std::int32_t>::max()) {
        throw PictureFileError("Invalid bitmap height");
    }
    h.height = int(height);
    if (h.width == 0 || h.height == 0) {
        // Nothing to draw: such a bitmap is the empty 0 x 0 picture, whatever its other side.
        h.width = 0;
        h.height = 0;
    }
    checkCompression(h);
    checkPictureSize(std::uint64_t(h.width), std::uint64_t(h.height), h.bitCount);

    std::size_t offset = h.headerSize;
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
        readMasks(h, data, size, offset);
    } else if (h.bitCount > 8) {
        h.layout = defaultLayout(h.bitCount);
    }
    readColorTable(h, colorsUsed, data, size, offset);
    // Where the pixels start when they directly follow the header, masks and table.
    h.infoBytes = offset;
    return h;
}

Picture decodePixels(const DibHeader& header, ByteSource bits) {
    const bool rle = header.compression == kRle8 || header.compression == kRle4;
    // The length of RLE data does not follow from the picture's size, so the decoder checks it as
    // it reads.
    if (!rle) {
        checkRowsPresent(header, bits);
    }
    Picture picture = makePicture(header);
    if (rle) {
        std::size_t size = bits.remaining();
        // A stated size of 0 means unknown, and the decoder may then use everything there is.
        // Otherwise bytes beyond the stated size are kept from it.
        if (header.compressedSize != 0) {
            if (header.compressedSize > size) {
                throw PictureFileError(
                    "Bitmap pixel data truncated: " + std::to_string(header.compressedSize) +
                    " bytes needed, " + std::to_string(size) + " present");
            }
            size = header.compressedSize;
        }
        RleDecoder(picture, header.compression == kRle4).decode(bits.current(), size);
    } else {
        copyRows(picture, header, bits);
    }
    return picture;
}

} // namespace dib

EncodedDib encodeDib(const Picture& picture) {
    const int bitCount = dib::encodedBitCount(picture);
    const std::uint64_t stride = dib::rowStride(std::uint64_t(picture.width()), bitCount);
    const std::uint64_t imageSize = stride * std::uint64_t(picture.height());
    // The file header holds the whole size in 32 bits.
    if (imageSize > std::numeric_limits<std::uint32_t>::max() - 2048) {
        // The 2048 bytes held back leave room for the headers and a full table: 14 + 40 + 256 * 4
        // = 1078.
        throw PictureFileError("Picture too large for a bitmap");
    }
    EncodedDib dib;
    dib.info = dib::encodeInfo(picture, bitCount, imageSize);
    // Starting from zeros gives the padding at the row ends a fixed value, so equal pictures give
    // equal bytes.
    dib.bits.assign(std::size_t(imageSize), 0);
    if (picture.isEmpty()) {
        return dib;
    }
    std::vector<std::uint8_t> bgr(bitCount == 32 ? std::size_t(picture.width()) * 3 : 0);
    for (int y = 0; y < picture.height(); ++y) {
        // Rows are stored from the bottom: with 3 rows, picture row 0 starts at 2 * stride.
        std::uint8_t* out =
            dib.bits.data() + std::size_t(picture.height() - 1 - y) * std::size_t(stride);
        if (bitCount == 32) {
            dib::encodeRow32(picture, y, bgr, out);
        } else {
            std::memcpy(out, picture.row(y), picture.stride());
        }
    }
    return dib;
}

Picture decodeDib(ByteSource info, ByteSource bits) {
    return dib::decodePixels(dib::readHeader(info), bits);
}

Picture decodePackedDib(ByteSource data) {
    // readHeader() gets its own copy of the source, so `data` still stands at the header and
    // `infoBytes` counts from there. It is never more than the bytes remaining, so the length
    // below cannot wrap.
    const dib::DibHeader header = dib::readHeader(data);
    return dib::decodePixels(
        header, ByteSource(data.current() + header.infoBytes, data.remaining() - header.infoBytes));
}

} // namespace kapturix::files
