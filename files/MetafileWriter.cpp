// Writing a picture as an enhanced or a placeable Windows metafile with one bitmap record.
#include "files/Metafile.h"

#include "files/MetafileRecords.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kapturix::files {
namespace {

using metafile::RecordWriter;

// 0.01 mm of `pixels` on a device of `devicePixels` over `deviceMillimetres`, rounded.
int64_t hundredthsOfMillimetre(int64_t pixels, int devicePixels, int deviceMillimetres) {
    // Half the divisor is added first, so the division rounds to the nearest unit for pixels of 0
    // or more. On 1920 pixels over 508 mm, 100 pixels give (5080000 + 960) / 1920 = 2646, which is
    // 26.46 mm.
    return (pixels * deviceMillimetres * 100 + devicePixels / 2) / devicePixels;
}

void checkDevice(const ReferenceDevice& device) {
    // Zero pixels would make hundredthsOfMillimetre divide by zero. The upper limit keeps its
    // product inside 64 bits and the millimetres times 1000 in the header inside 32 bits.
    if (device.widthPixels <= 0 || device.heightPixels <= 0 || device.widthMillimetres <= 0 ||
        device.heightMillimetres <= 0 || device.widthMillimetres > 1000000 ||
        device.heightMillimetres > 1000000)
        throw PictureFileError("Invalid reference device for a metafile");
}

uint32_t checkedSize(uint64_t size, const char* what) {
    // Callers add up sizes in 64 bits and narrow them here, so an oversized picture throws instead
    // of storing a wrapped length.
    if (size > std::numeric_limits<uint32_t>::max())
        throw PictureFileError(std::string("Picture too large for ") + what);
    return uint32_t(size);
}

} // namespace

void writeEnhancedMetafile(const Picture& picture, ByteSink& sink, const ReferenceDevice& device) {
    // The device, the sizes and the frame are all checked before the first write, so a picture
    // refused by them leaves the sink untouched.
    checkDevice(device);
    const int w = picture.isEmpty() ? 0 : picture.width();
    const int h = picture.isEmpty() ? 0 : picture.height();
    EncodedDib dib;
    if (w > 0)
        dib = encodeDib(picture);

    constexpr uint32_t kHeaderSize = 108;
    constexpr uint32_t kStretchFixedSize = 80;
    constexpr uint32_t kEofSize = 20;
    const uint64_t bitmapRecordSize =
        w > 0 ? kStretchFixedSize + dib.info.size() + dib.bits.size() : 0;
    // The header goes out first and holds the total, so the DIB has to be encoded before anything
    // is written. An empty picture takes 108 + 20 = 128 bytes.
    const uint32_t fileSize =
        checkedSize(kHeaderSize + bitmapRecordSize + kEofSize, "an enhanced metafile");

    RecordWriter header;
    header.put32(metafile::kEmrHeader);
    header.put32(kHeaderSize);
    // Bounds in device pixels and frame in 0.01 mm, both inclusive: an empty picture has
    // the empty rectangle (0, 0, -1, -1).
    header.putRect(0, 0, w - 1, h - 1);
    const int64_t frameWidth =
        hundredthsOfMillimetre(w, device.widthPixels, device.widthMillimetres);
    const int64_t frameHeight =
        hundredthsOfMillimetre(h, device.heightPixels, device.heightMillimetres);
    // The frame fields are signed 32-bit values, so the range is tested while the sizes are still
    // 64 bits wide.
    if (frameWidth > std::numeric_limits<int32_t>::max() ||
        frameHeight > std::numeric_limits<int32_t>::max())
        throw PictureFileError("Picture too large for an enhanced metafile");
    header.putRect(0, 0, int32_t(frameWidth - 1), int32_t(frameHeight - 1));
    header.put32(metafile::kEmfSignature);
    header.put32(0x00010000);
    header.put32(fileSize);
    header.put32(w > 0 ? 3 : 2); // records, header and end included
    header.put16(1);             // handles: only the reserved index 0
    header.put16(0);
    header.put32(0); // no description
    header.put32(0);
    header.put32(0); // no palette
    header.put32(uint32_t(device.widthPixels));
    header.put32(uint32_t(device.heightPixels));
    header.put32(uint32_t(device.widthMillimetres));
    header.put32(uint32_t(device.heightMillimetres));
    header.put32(0); // no pixel format
    header.put32(0);
    header.put32(0); // no OpenGL
    // The device size once more, now in micrometres.
    header.put32(uint32_t(device.widthMillimetres) * 1000);
    header.put32(uint32_t(device.heightMillimetres) * 1000);
    sink.write(header.bytes().data(), header.bytes().size());

    if (w > 0) {
        RecordWriter record;
        record.put32(metafile::kEmrStretchDIBits);
        // Counts the DIB as well, although this buffer only receives the 80 fixed bytes and the
        // DIB is sent to the sink separately.
        record.put32(uint32_t(bitmapRecordSize));
        record.putRect(0, 0, w - 1, h - 1);
        record.put32(0); // destination x, y
        record.put32(0);
        record.put32(0); // source x, y
        record.put32(0);
        record.put32(uint32_t(w)); // source width, height
        record.put32(uint32_t(h));
        // Offsets count from the start of the record: the info follows the fixed fields and the
        // pixels follow the info. With 40 bytes of info the pixels start at 120. The three writes
        // below must keep this order.
        record.put32(kStretchFixedSize);
        record.put32(uint32_t(dib.info.size()));
        record.put32(uint32_t(kStretchFixedSize + dib.info.size()));
        record.put32(uint32_t(dib.bits.size()));
        record.put32(0); // RGB colours
        record.put32(kRopSourceCopy);
        record.put32(uint32_t(w)); // destination width, height
        record.put32(uint32_t(h));
        sink.write(record.bytes().data(), record.bytes().size());
        sink.write(dib.info.data(), dib.info.size());
        sink.write(dib.bits.data(), dib.bits.size());
    }

    RecordWriter eof;
    eof.put32(metafile::kEmrEof);
    eof.put32(kEofSize);
    eof.put32(0);  // palette entries
    // With no palette entries this points at the closing size field, which repeats the record's
    // length at the very end of the file.
    eof.put32(16); // palette offset
    eof.put32(kEofSize);
    sink.write(eof.bytes().data(), eof.bytes().size());
}

void writeWindowsMetafile(const Picture& picture, ByteSink& sink) {
    const int w = picture.isEmpty() ? 0 : picture.width();
    const int h = picture.isEmpty() ? 0 : picture.height();
    // The sides go into 16-bit fields that the player reads as signed, so 32768 would come back
    // negative.
    if (w > 32767 || h > 32767)
        throw PictureFileError("Picture too large for a Windows metafile");
    EncodedDib dib;
    if (w > 0)
        dib = encodeDib(picture);
    // The DIB is padded to whole 16-bit words.
    const uint64_t dibBytes = dib.info.size() + dib.bits.size();
    const uint64_t dibWords = (dibBytes + 1) / 2;

    constexpr uint32_t kHeaderWords = 9;
    constexpr uint32_t kWindowRecordWords = 5;
    constexpr uint32_t kStretchFixedWords = 14;
    constexpr uint32_t kEndWords = 3;
    const uint64_t bitmapWords = w > 0 ? kStretchFixedWords + dibWords : 0;
    // Windows metafiles count in 16-bit words. The 22 bytes of the placeable header are not part
    // of this total.
    const uint32_t fileWords = checkedSize(
        kHeaderWords + 2 * kWindowRecordWords + bitmapWords + kEndWords, "a Windows metafile");
    // Without a bitmap the largest record is a window record of 5 words, since the end record has
    // only 3.
    const uint32_t largestRecord =
        bitmapWords > kWindowRecordWords ? uint32_t(bitmapWords) : kWindowRecordWords;

    RecordWriter placeable;
    placeable.put32(metafile::kPlaceableKey);
    placeable.put16(0); // handle
    placeable.put16(0); // bounding box left, top, right, bottom
    placeable.put16(0);
    placeable.put16(uint16_t(w));
    placeable.put16(uint16_t(h));
    placeable.put16(kWrittenWmfUnitsPerInch);
    placeable.put32(0);
    // Must come after the ten words before it, because the sum is computed from the bytes already
    // in the buffer.
    placeable.put16(metafile::placeableChecksum(placeable.bytes().data()));

    RecordWriter records;
    records.put16(1); // in memory
    records.put16(kHeaderWords);
    records.put16(0x0300);
    records.put32(fileWords);
    records.put16(0); // objects
    records.put32(largestRecord);
    records.put16(0);

    records.put32(kWindowRecordWords);
    records.put16(metafile::kMetaSetWindowOrg);
    records.put16(0); // y, x
    records.put16(0);
    records.put32(kWindowRecordWords);
    records.put16(metafile::kMetaSetWindowExt);
    records.put16(uint16_t(h)); // height, width
    records.put16(uint16_t(w));

    sink.write(placeable.bytes().data(), placeable.bytes().size());
    if (w > 0) {
        records.put32(uint32_t(bitmapWords));
        records.put16(metafile::kMetaStretchDIB);
        records.put32(kRopSourceCopy);
        records.put16(0);           // RGB colours
        records.put16(uint16_t(h)); // source height, width, y, x
        records.put16(uint16_t(w));
        records.put16(0);
        records.put16(0);
        records.put16(uint16_t(h)); // destination height, width, y, x
        records.put16(uint16_t(w));
        records.put16(0);
        records.put16(0);
        sink.write(records.bytes().data(), records.bytes().size());
        sink.write(dib.info.data(), dib.info.size());
        sink.write(dib.bits.data(), dib.bits.size());
        // An odd DIB is one byte shorter than the record size says. For 41 bytes the record counts
        // 21 words, and without this byte the end record would start one byte too early.
        if (dibBytes % 2)
            sink.writeByte(0);
        // The buffer is used again for the end record, and what was written must not go out twice.
        // For an empty picture the header and window records are still waiting here and leave
        // together with the end record.
        records.bytes().clear();
    }
    records.put32(kEndWords);
    records.put16(0);
    sink.write(records.bytes().data(), records.bytes().size());
}

} // namespace kapturix::files
