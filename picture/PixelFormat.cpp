// Channel layouts of direct-colour pixels and the display format that format-0 pictures use.
#include "picture/PixelFormat.h"

#include "picture/Picture.h"

#include <bitset>

namespace kapturix {
namespace {

int maskWidth(std::uint32_t mask) {
    return int(std::bitset<32>(mask).count());
}

bool isContiguous(std::uint32_t mask) {
    if (mask == 0) {
        return false;
    }
    // The zero test above guarantees that this loop ends. 0x07E0 shifts down to 0x3F, and 0x3F &
    // 0x40 is 0, so it is contiguous; 0x5 & 0x6 leaves 0x4, which shows a gap.
    while ((mask & 1) == 0) {
        mask >>= 1;
    }
    return (mask & (mask + 1)) == 0;
}

// The static is constructed on the first call, so it is ready even for code that runs during
// static initialisation.
DisplayFormat& currentDisplayFormat() {
    static DisplayFormat format;
    return format;
}

} // namespace

int ChannelLayout::colorBits() const {
    return maskWidth(redMask) + maskWidth(greenMask) + maskWidth(blueMask);
}

bool ChannelLayout::isLossless() const {
    return maskWidth(redMask) == 8 && maskWidth(greenMask) == 8 && maskWidth(blueMask) == 8;
}

bool ChannelLayout::isValid() const {
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        return false;
    }
    // The shift is done in 64 bits because shifting a 32-bit value by 32 is undefined.
    const std::uint64_t storage = (std::uint64_t(1) << bitsPerPixel) - 1;
    for (std::uint32_t mask : {redMask, greenMask, blueMask}) {
        if (!isContiguous(mask) || maskWidth(mask) > 16 || (mask & ~storage) != 0) {
            return false;
        }
    }
    return (redMask & greenMask) == 0 && (redMask & blueMask) == 0 && (greenMask & blueMask) == 0;
}

// 15-bit pixels occupy 16 bits of storage, and no mask covers the top bit, 0x8000.
ChannelLayout layoutOf15Bit() {
    return {16, 0x7C00, 0x03E0, 0x001F};
}
ChannelLayout layoutOf16Bit() {
    return {16, 0xF800, 0x07E0, 0x001F};
}
ChannelLayout layoutOf24Bit() {
    return {24, 0xFF0000, 0x00FF00, 0x0000FF};
}
ChannelLayout layoutOf32Bit() {
    return {32, 0xFF0000, 0x00FF00, 0x0000FF};
}

// The reference is to the shared object, so a later setDisplayFormat() shows through it.
const DisplayFormat& displayFormat() {
    return currentDisplayFormat();
}

void setDisplayFormat(const DisplayFormat& format) {
    const bool depthKnown =
        format.depth == 15 || format.depth == 16 || format.depth == 24 || format.depth == 32;
    // Both checks come before the assignment, so a rejected format leaves the current one in
    // place.
    if (!depthKnown || !format.layout.isValid()) {
        throw PictureError("Unsupported display pixel format");
    }
    currentDisplayFormat() = format;
}

} // namespace kapturix
