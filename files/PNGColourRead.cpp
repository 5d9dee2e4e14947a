// PNG files of 8-bit colour rows read from memory in one piece: the desktop portal's screenshots.
#include "files/PNGColourRead.h"

#include <libdeflate.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kapturix::files {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kChunkFrame = 12; // length, type and checksum around a chunk's data
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr int kColourTypeRgb = 2;
constexpr int kColourTypeRgba = 6;

[[noreturn]] void fail(const std::string& what) {
    throw EPNG("PNG error: " + what);
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Chunk {
    char type[5] = {};
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

// Walks the chunks after the signature, each one's checksum checked before it is given out.
class Chunks {
public:
    Chunks(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
            fail("Not a PNG file");
    }

    /// The next chunk; false after IEND or at the end of the data.
    bool next(Chunk& chunk) {
        if (ended_ || position_ == size_)
            return false;
        if (size_ - position_ < kChunkFrame)
            fail("Read beyond the end of the file");
        const std::uint8_t* start = data_ + position_;
        const std::uint32_t length = bigEndian32(start);
        if (length > kMaxChunkLength || size_ - position_ - kChunkFrame < length)
            fail(length > kMaxChunkLength ? "PNG unsigned integer out of range"
                                          : "Read beyond the end of the file");
        const std::uint32_t stored = bigEndian32(start + 8 + length);
        if (std::uint32_t(libdeflate_crc32(0, start + 4, std::size_t(length) + 4)) != stored)
            fail("CRC error");
        std::memcpy(chunk.type, start + 4, 4);
        chunk.data = start + 8;
        chunk.length = length;
        position_ += kChunkFrame + length;
        ended_ = std::memcmp(chunk.type, "IEND", 4) == 0;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = sizeof kSignature;
    bool ended_ = false;
};

struct Parsed {
    std::optional<ColourPngHeader> header;
    std::vector<Chunk> imageData; // the IDAT chunks in file order
};

// The header alone, or with the image data as well.
Parsed parse(const std::uint8_t* data, std::size_t size, bool withImageData) {
    Chunks chunks(data, size);
    Chunk chunk;
    if (!chunks.next(chunk) || std::memcmp(chunk.type, "IHDR", 4) != 0 || chunk.length != 13)
        fail("IHDR: missing or damaged");
    const std::uint32_t width = bigEndian32(chunk.data);
    const std::uint32_t height = bigEndian32(chunk.data + 4);
    const int bitDepth = chunk.data[8];
    const int colourType = chunk.data[9];
    const int compression = chunk.data[10];
    const int filter = chunk.data[11];
    const int interlace = chunk.data[12];
    if (width == 0 || height == 0 || width > kMaxChunkLength || height > kMaxChunkLength)
        fail("Invalid image size in IHDR");
    Parsed parsed;
    if (bitDepth != 8 || (colourType != kColourTypeRgb && colourType != kColourTypeRgba) ||
        compression != 0 || filter != 0 || interlace != 0)
        return parsed; // a kind that the general reader takes (or rejects)
    ColourPngHeader header{int(width), int(height), colourType == kColourTypeRgba};
    // A transparent colour of RGB pixels comes before the image data; so does the first IDAT.
    while (chunks.next(chunk)) {
        if (std::memcmp(chunk.type, "tRNS", 4) == 0)
            return parsed;
        if (std::memcmp(chunk.type, "IDAT", 4) == 0) {
            parsed.imageData.push_back(chunk);
            break;
        }
    }
    parsed.header = header;
    if (!withImageData)
        return parsed;
    if (parsed.imageData.empty())
        fail("Not enough image data");
    // Image data chunks follow one another; whatever comes after them is not read.
    while (chunks.next(chunk) && std::memcmp(chunk.type, "IDAT", 4) == 0)
        parsed.imageData.push_back(chunk);
    return parsed;
}

// The rows' zlib stream inflated in one piece into `rows`: each row its filter byte, then its
// samples.
void inflateRows(const std::vector<Chunk>& imageData, std::uint8_t* rows, std::size_t rowsBytes) {
    std::vector<std::uint8_t> joined;
    const std::uint8_t* stream = imageData.front().data;
    std::size_t streamBytes = imageData.front().length;
    if (imageData.size() > 1) {
        std::size_t total = 0;
        for (const Chunk& c : imageData)
            total += c.length;
        joined.reserve(total);
        for (const Chunk& c : imageData)
            joined.insert(joined.end(), c.data, c.data + c.length);
        stream = joined.data();
        streamBytes = joined.size();
    }
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        fail("out of memory");
    const libdeflate_result result =
        libdeflate_zlib_decompress(inflater, stream, streamBytes, rows, rowsBytes, nullptr);
    libdeflate_free_decompressor(inflater);
    switch (result) {
    case LIBDEFLATE_SUCCESS:
        return;
    case LIBDEFLATE_SHORT_OUTPUT:
        fail("Not enough image data");
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        fail("Too much image data");
    default:
        fail("Damaged image data");
    }
}

// A block of `bytes`, its pages mapped at once: a screen's worth of pages faulted in one by
// one as the rows are written costs more than the decoding itself.
std::shared_ptr<std::uint8_t> largeBlock(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(block),
                                         [bytes](std::uint8_t* p) { munmap(p, bytes); });
}

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes a row's filter in place; `prior` is the row above, unfiltered, or null for the first.
template <int Bpp>
void unfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior,
                 std::size_t length) {
    switch (filter) {
    case 0:
        return;
    case 1:
        for (std::size_t i = Bpp; i < length; ++i)
            row[i] = std::uint8_t(row[i] + row[i - Bpp]);
        return;
    case 2:
        if (prior)
            for (std::size_t i = 0; i < length; ++i)
                row[i] = std::uint8_t(row[i] + prior[i]);
        return;
    case 3:
        if (!prior) {
            for (std::size_t i = Bpp; i < length; ++i)
                row[i] = std::uint8_t(row[i] + (row[i - Bpp] >> 1));
            return;
        }
        for (std::size_t i = 0; i < Bpp; ++i)
            row[i] = std::uint8_t(row[i] + (prior[i] >> 1));
        for (std::size_t i = Bpp; i < length; ++i)
            row[i] = std::uint8_t(row[i] + ((unsigned(row[i - Bpp]) + prior[i]) >> 1));
        return;
    case 4:
        if (!prior) { // above and above-left are 0: the left pixel predicts
            for (std::size_t i = Bpp; i < length; ++i)
                row[i] = std::uint8_t(row[i] + row[i - Bpp]);
            return;
        }
        for (std::size_t i = 0; i < Bpp; ++i)
            row[i] = std::uint8_t(row[i] + prior[i]);
        for (std::size_t i = Bpp; i < length; ++i)
            row[i] = std::uint8_t(row[i] + paeth(row[i - Bpp], prior[i], prior[i - Bpp]));
        return;
    default:
        fail("bad adaptive filter value");
    }
}

// Unfilters the rows down to the area's last and copies the area's pixels into `picture`. Each
// row is unfiltered in place and kept in `prior` for the next, and copied from there: so the
// picture's rows may lie over the inflated rows already read (see readColourPngArea()).
template <int Bpp>
void unfilterInto(std::uint8_t* rows, const ColourPngHeader& h, const PictureRect& area,
                  Picture& picture) {
    const std::size_t length = std::size_t(h.width) * Bpp;
    const bool bgrx = picture.bitsPerPixel() == 32 && picture.layout() == layoutOf32Bit();
    std::vector<std::uint8_t> bgr(bgrx ? 0 : std::size_t(area.width) * 3);
    std::vector<std::uint8_t> prior(length);
    for (int y = 0; y < area.top + area.height; ++y) {
        std::uint8_t* row = rows + std::size_t(y) * (length + 1);
        unfilterRow<Bpp>(row[0], row + 1, y > 0 ? prior.data() : nullptr, length);
        std::memcpy(prior.data(), row + 1, length);
        if (y < area.top)
            continue;
        const std::uint8_t* in = prior.data() + std::size_t(area.left) * Bpp;
        std::uint8_t* out = bgrx ? picture.row(y - area.top) : bgr.data();
        const int step = bgrx ? 4 : 3;
        for (int x = 0; x < area.width; ++x, in += Bpp, out += step) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (bgrx)
                out[3] = 0;
        }
        if (!bgrx)
            picture.writeRow24(y - area.top, bgr.data());
    }
}

template <int Bpp>
void unfilterInto(std::uint8_t* rows, const ColourPngHeader& h, Picture& picture) {
    unfilterInto<Bpp>(rows, h, {0, 0, h.width, h.height}, picture);
}

} // namespace

std::optional<ColourPngHeader> colourPngHeader(const std::uint8_t* data, std::size_t size) {
    return parse(data, size, false).header;
}

Picture readColourPngArea(const std::uint8_t* data, std::size_t size, const PictureRect& area) {
    const Parsed parsed = parse(data, size, true);
    if (!parsed.header)
        fail("not a file of 8-bit colour rows");
    const ColourPngHeader& h = *parsed.header;
    if (area.width <= 0 || area.height <= 0 || area.left < 0 || area.top < 0 ||
        area.left > h.width - area.width || area.top > h.height - area.height)
        fail("the area lies outside the picture");
    const int bpp = h.alpha ? 4 : 3;
    const std::size_t rowBytes = std::size_t(h.width) * std::size_t(bpp) + 1;
    const std::size_t rowsBytes = rowBytes * std::size_t(h.height);
    if (rowsBytes > kMaxPictureBytes + std::size_t(h.height))
        throw PictureError("the picture is too large");
    const bool whole = area.width == h.width && area.height == h.height;
    Picture picture = Picture::uninitialised(whole ? 0 : area.width, whole ? 0 : area.height,
                                             PixelFormat::Display);
    if (whole && picture.bitsPerPixel() == 32) {
        // The whole picture in one block with the inflated rows at its end: row y of the
        // picture ends before inflated row y + 1 begins (rows of four samples are a byte
        // longer than the picture's, rows of three are shorter but start further on).
        const std::size_t pictureBytes = std::size_t(h.width) * 4 * std::size_t(h.height);
        const std::size_t blockBytes = std::max(pictureBytes, rowsBytes);
        std::shared_ptr<std::uint8_t> block = largeBlock(blockBytes);
        std::uint8_t* rows = block.get() + (blockBytes - rowsBytes);
        inflateRows(parsed.imageData, rows, rowsBytes);
        picture = Picture::overLentStorage(h.width, h.height, PixelFormat::Display, block);
        if (h.alpha)
            unfilterInto<4>(rows, h, picture);
        else
            unfilterInto<3>(rows, h, picture);
        return picture;
    }
    if (whole)
        picture = Picture::uninitialised(area.width, area.height, PixelFormat::Display);
    // Left uninitialised: the inflater writes every byte or fails.
    std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[rowsBytes]);
    inflateRows(parsed.imageData, rows.get(), rowsBytes);
    if (h.alpha)
        unfilterInto<4>(rows.get(), h, area, picture);
    else
        unfilterInto<3>(rows.get(), h, area, picture);
    return picture;
}

} // namespace kapturix::files
