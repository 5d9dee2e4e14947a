// Windows bitmap files: the file header; the bitmap itself is the DIB codec's.
#include "files/BMPFile.h"

#include "files/DibInternal.h"

#include <limits>
#include <string>

namespace kapturix::files {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

void writeU32(ByteSink& sink, std::uint32_t value) {
    // The low word goes first: 0x00012345 is sent as 0x2345, then 0x0001.
    sink.writeWord(std::uint16_t(value & 0xFFFF));
    sink.writeWord(std::uint16_t(value >> 16));
}

} // namespace

Picture readBitmapFile(ByteSource source) {
    const std::uint8_t* data = source.current();
    const std::size_t size = source.remaining();
    if (size < kFileHeaderSize || data[0] != 'B' || data[1] != 'M') {
        throw PictureFileError("Not a bitmap file");
    }
    const std::uint32_t pixelOffset = std::uint32_t(data[10]) | (std::uint32_t(data[11]) << 8) |
                                      (std::uint32_t(data[12]) << 16) |
                                      (std::uint32_t(data[13]) << 24);
    if (pixelOffset < kFileHeaderSize || pixelOffset > size) {
        throw PictureFileError("Bitmap pixel offset " + std::to_string(pixelOffset) +
                               " outside the file of " + std::to_string(size) + " bytes");
    }
    const dib::DibHeader header = dib::readHeader(
        ByteSource(data + kFileHeaderSize, std::size_t(pixelOffset) - kFileHeaderSize));
    // A bitmap file is there to hold a picture: one without width or height is damaged (the
    // header reader makes either side 0 when one is).
    if (header.width == 0) {
        throw PictureFileError("Bitmap file without width or height");
    }
    return dib::decodePixels(header, ByteSource(data + pixelOffset, size - pixelOffset));
}

void writeBitmapFile(const Picture& picture, ByteSink& sink) {
    // Encoding and the size check come before the first write, so a failure in either leaves the
    // sink untouched.
    const EncodedDib dib = encodeDib(picture);
    const std::uint64_t total = kFileHeaderSize + dib.info.size() + dib.bits.size();
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw PictureFileError("Picture too large for a bitmap file");
    }
    sink.write("BM", 2);
    writeU32(sink, std::uint32_t(total));
    writeU32(sink, 0); // two reserved words
    // The pixel offset, which readBitmapFile() takes from bytes 10 to 13: 40 bytes of info give
    // 54.
    writeU32(sink, std::uint32_t(kFileHeaderSize + dib.info.size()));
    sink.write(dib.info.data(), dib.info.size());
    sink.write(dib.bits.data(), dib.bits.size());
}

} // namespace kapturix::files
