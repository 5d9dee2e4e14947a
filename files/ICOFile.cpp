// Icon files: the directory, the choice of an image, masks and alpha, drawing onto white.
#include "files/ICOFile.h"

#include "files/DibInternal.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

namespace kapturix::files {
namespace {

// Turns an icon file held in memory into one square picture on white. The directory is checked and
// read into entries, one entry is chosen by size and depth, and its image is decoded as PNG or as
// a bitmap with a mask. Both decoders blend onto white, so the final stretch needs no
// transparency. Entries point into the source bytes, which must stay alive until decoding ends.
// Errors in creating pictures are turned into PictureFileError on the way.
constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Assembled byte by byte, low byte first, so the address needs no alignment. The caller makes sure
// that the bytes exist.
std::uint16_t loadU16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t loadU32(const std::uint8_t* p) {
    return std::uint32_t(loadU16(p)) | (std::uint32_t(loadU16(p + 2)) << 16);
}

// Width and height come from the directory and serve only to choose an image; the decoders take
// the real size from the image data. The data pointer does not own its bytes.
struct IconEntry {
    int width = 0;
    int height = 0;
    int depth = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool png = false;
};

bool startsWithPng(const std::uint8_t* data, std::size_t size) {
    // The size is tested first, so that the comparison never reads past a short image.
    return size >= sizeof kPngSignature &&
           std::equal(kPngSignature, kPngSignature + sizeof kPngSignature, data);
}

// The colour depth an image really has: the directory's bit count is often 0.
int imageDepth(const IconEntry& e, int directoryBitCount) {
    if (e.png) {
        return 32;
    }
    // The bit count sits at offset 14 of the bitmap header, so 16 bytes are needed to read it;
    // shorter data falls back to the directory's value.
    if (e.size >= 16) {
        return loadU16(e.data + 14);
    }
    return directoryBitCount;
}

std::vector<IconEntry> readDirectory(const std::uint8_t* data, std::size_t size) {
    if (size < kDirectorySize || loadU16(data) != 0) {
        throw PictureFileError("Not an icon file");
    }
    const int type = loadU16(data + 2);
    if (type == 2) {
        throw PictureFileError("A cursor file is not an icon");
    }
    if (type != 1) {
        throw PictureFileError("Not an icon file");
    }
    const std::size_t count = loadU16(data + 4);
    if (count == 0) {
        throw PictureFileError("An icon file without images");
    }
    // The count is at most 65535, so this stays near one megabyte and cannot overflow.
    const std::size_t directoryEnd = kDirectorySize + count * kEntrySize;
    if (directoryEnd > size) {
        throw PictureFileError("Icon directory truncated");
    }
    std::vector<IconEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + kDirectorySize + i * kEntrySize;
        const std::uint32_t bytes = loadU32(e + 8);
        const std::uint32_t offset = loadU32(e + 12);
        // The offset is compared with the size before the subtraction, which would otherwise wrap
        // around. In a file of 100 bytes, an image of 20 bytes at offset 90 fails because only 10
        // are left. A single bad entry refuses the whole file, even if another would have been
        // chosen.
        if (bytes == 0 || offset < directoryEnd || offset > size || bytes > size - offset) {
            throw PictureFileError("Icon image " + std::to_string(i) + " lies outside the file");
        }
        IconEntry entry;
        // The directory has one byte per dimension, and 0 stands for 256.
        entry.width = e[0] ? e[0] : 256;
        entry.height = e[1] ? e[1] : 256;
        entry.data = data + offset;
        entry.size = bytes;
        entry.png = startsWithPng(entry.data, entry.size);
        // Must come after data, size and png are set, since imageDepth reads them.
        entry.depth = imageDepth(entry, loadU16(e + 6));
        entries.push_back(entry);
    }
    return entries;
}

// The list must not be empty, which readDirectory ensures. The result refers into the list and is
// valid only as long as it is.
const IconEntry& bestEntry(const std::vector<IconEntry>& entries, int iconSize) {
    const IconEntry* best = nullptr;
    int bestDistance = 0;
    for (const IconEntry& e : entries) {
        const int distance = std::abs(e.width - iconSize) + std::abs(e.height - iconSize);
        // For size 32, images of 16 × 16 and 48 × 48 are both at distance 32, so the deeper one
        // wins. Both comparisons are strict, which keeps the earlier entry on a full tie.
        if (!best || distance < bestDistance ||
            (distance == bestDistance && e.depth > best->depth)) {
            best = &e;
            bestDistance = distance;
        }
    }
    return *best;
}

std::uint8_t overWhite(std::uint8_t channel, std::uint8_t alpha) {
    // Adding 127 rounds to the nearest value: channel 100 at alpha 128 gives 45312 / 255 = 177.
    // Alpha 255 returns the channel unchanged and alpha 0 gives 255.
    return std::uint8_t((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

Picture newPicture(int width, int height) {
    try {
        return Picture(width, height, PixelFormat::Bits24);
    } catch (const PictureError& e) {
        throw PictureFileError(e.what());
    }
}

Picture decodePngImage(const IconEntry& entry, const PngDecoder& decodePng) {
    if (!decodePng) {
        throw PictureFileError("PNG icon images cannot be read here");
    }
    RgbaImage image;
    try {
        image = decodePng(ByteSource(entry.data, entry.size));
    } catch (const PictureFileError&) {
        // Passed on as it is, without the prefix that other exceptions get below.
        throw;
    } catch (const std::exception& e) {
        throw PictureFileError(std::string("PNG icon image: ") + e.what());
    }
    // Checks that the buffer holds exactly width × height × 4 bytes, by division so that no
    // product of the dimensions can overflow. For 2 × 3 pixels, 24 bytes pass; 28 also divide down
    // to 3 rows but leave a remainder of 4. The empty image of a failed decoder stops at the
    // width.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() / 4 / std::size_t(image.width) != std::size_t(image.height) ||
        image.pixels.size() % (4 * std::size_t(image.width)) != 0) {
        throw PictureFileError("PNG icon image cannot be decoded");
    }
    Picture picture = newPicture(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in =
            image.pixels.data() + std::size_t(y) * std::size_t(image.width) * 4;
        std::uint8_t* out = picture.row(y);
        for (int x = 0; x < image.width; ++x, in += 4, out += 3) {
            // The decoder gives red first, while the picture's rows start with blue, so channels 0
            // and 2 change places.
            out[0] = overWhite(in[2], in[3]);
            out[1] = overWhite(in[1], in[3]);
            out[2] = overWhite(in[0], in[3]);
        }
    }
    return picture;
}

// The alpha bytes of a 32-bit colour image when any of them is set; empty otherwise.
std::vector<std::uint8_t> alphaOf(const dib::DibHeader& h, const std::uint8_t* rows) {
    const bool alphaInTopByte = h.alphaMask == 0 || h.alphaMask == 0xFF000000;
    if (h.bitCount != 32 || !alphaInTopByte) {
        return {};
    }
    std::vector<std::uint8_t> alpha(std::size_t(h.width) * std::size_t(h.height));
    bool used = false;
    const std::size_t stride = std::size_t(h.width) * 4;
    for (int r = 0; r < h.height; ++r) {
        // Bitmap rows are stored from the bottom, and the result runs from the top: with 32 rows,
        // stored row 0 becomes row 31.
        const int y = h.height - 1 - r;
        for (int x = 0; x < h.width; ++x) {
            const std::uint8_t a = rows[std::size_t(r) * stride + std::size_t(x) * 4 + 3];
            alpha[std::size_t(y) * std::size_t(h.width) + std::size_t(x)] = a;
            used = used || a != 0;
        }
    }
    // All zeros mean that the channel is unused. Blending with them would give a blank white icon,
    // so the empty result sends the caller to the AND mask.
    return used ? alpha : std::vector<std::uint8_t>{};
}

Picture decodeBitmapImage(const IconEntry& entry) {
    const ByteSource image(entry.data, entry.size);
    dib::DibHeader h = dib::readHeader(image);
    if (h.compression != dib::kRgb && h.compression != dib::kBitfields) {
        throw PictureFileError("Compressed icon images are not supported");
    }
    // The row arithmetic below assumes rows stored from the bottom, and a height under 2 would
    // halve to no rows at all.
    if (h.topDown || h.height < 2) {
        throw PictureFileError("Invalid icon image height");
    }
    // The height covers the colour image and the AND mask below it.
    h.height /= 2;
    const Picture color =
        dib::decodePixels(h, ByteSource(entry.data + h.infoBytes, entry.size - h.infoBytes));
    // Rows are padded to 4 bytes, and the mask starts right after the last colour row. At 32 × 32
    // with 4 bits, the colours take 16 × 32 = 512 bytes and the mask 4 × 32 = 128.
    const std::size_t colorBytes =
        std::size_t(dib::rowStride(std::uint64_t(h.width), h.bitCount)) * std::size_t(h.height);
    const std::vector<std::uint8_t> alpha = alphaOf(h, entry.data + h.infoBytes);

    const std::size_t maskStart = h.infoBytes + colorBytes;
    const std::size_t maskStride = std::size_t(dib::rowStride(std::uint64_t(h.width), 1));
    const bool needsMask = alpha.empty();
    // A missing or short mask matters only when no alpha is used. The start is compared first, so
    // that the subtraction cannot wrap.
    if (needsMask && (maskStart > entry.size || entry.size - maskStart < maskStride * h.height)) {
        throw PictureFileError("Icon mask truncated");
    }

    Picture picture = newPicture(h.width, h.height);
    std::vector<std::uint8_t> bgr(std::size_t(h.width) * 3);
    for (int y = 0; y < h.height; ++y) {
        color.readRow24(y, bgr.data());
        // The mask is also stored from the bottom, so picture row 0 uses its last row.
        const std::uint8_t* mask =
            needsMask ? entry.data + maskStart + std::size_t(h.height - 1 - y) * maskStride
                      : nullptr;
        std::uint8_t* out = picture.row(y);
        for (int x = 0; x < h.width; ++x) {
            const std::uint8_t* in = &bgr[3 * std::size_t(x)];
            if (mask) {
                // Icon drawing: (background AND mask) XOR image, on a white background.
                const bool transparent = (mask[x >> 3] >> (7 - (x & 7))) & 1;
                // On white, a set mask bit leaves 255 XOR image, the inverted channel: black shows
                // white and white shows black. A clear bit leaves the image's own colour.
                for (int c = 0; c < 3; ++c) {
                    out[3 * x + c] = transparent ? std::uint8_t(~in[c]) : in[c];
                }
            } else {
                const std::uint8_t a = alpha[std::size_t(y) * std::size_t(h.width) + x];
                for (int c = 0; c < 3; ++c) {
                    out[3 * x + c] = overWhite(in[c], a);
                }
            }
        }
    }
    return picture;
}

} // namespace

Picture readIconFile(ByteSource source, const PngDecoder& decodePng, int iconSize) {
    if (iconSize <= 0) {
        throw PictureFileError("Invalid icon size");
    }
    // Kept in a named variable because the chosen entry below is a reference into it.
    const std::vector<IconEntry> entries = readDirectory(source.current(), source.remaining());
    const IconEntry& entry = bestEntry(entries, iconSize);
    const Picture image = entry.png ? decodePngImage(entry, decodePng) : decodeBitmapImage(entry);
    Picture icon;
    try {
        icon = Picture(iconSize, iconSize, PixelFormat::Display);
    } catch (const PictureError& e) {
        throw PictureFileError(e.what());
    }
    icon.fill(kWhite);
    // The image may have any size, whatever the directory claimed; the stretch brings it to the
    // requested one.
    icon.stretchDraw(PictureRect{0, 0, iconSize, iconSize}, image);
    return icon;
}

} // namespace kapturix::files
