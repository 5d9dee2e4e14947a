// The rules of the colour-depth menu, the picture-dimension prompts, the status line and the
// preview's position.
#include "adjust/DepthAndDimensions.h"

#include <cmath>
#include <cstdlib>

namespace kapturix {

// Backs a colour-depth menu, prompts for a picture's width and height, a status line and the
// placing of a preview with functions that keep no state. A prompt offers dimensionDefault() and
// has its answer checked by parseDimension(); statusBits() gives the bit count from which
// statusLineText() derives both size and colour text.
const ColorDepthItem kColorDepthItems[7] = {
    {"Coldepth1", "01 Bit ( Schwarz && Weiss )", PixelFormat::Bits1},
    {"Coldepth2", "04 Bit ( 16 Farben )", PixelFormat::Bits4},
    {"Coldepth3", "08 Bit ( 256 Farben )", PixelFormat::Bits8},
    {"Coldepth4", "15 Bit ( 32K Farben )", PixelFormat::Bits15},
    {"Coldepth5", "16 Bit ( 64K Farben )", PixelFormat::Bits16},
    {"Coldepth6", "24 Bit ( 16M Farben )", PixelFormat::Bits24},
    {"ColDepth7", "32 Bit ( 64M Farben )", PixelFormat::Bits32},
};

// The result is the position just after the item of the display's own depth: 8 bits is item 2, so
// 3 disables 15 bits and up.
std::optional<int> firstDisabledDepthItem(int displayDepth) {
    switch (displayDepth) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 15:
        return 4;
    case 16:
        return 5;
    case 24:
        return 6;
    default:
        return std::nullopt;
    }
}

std::string dimensionDefault(int size, int cap) {
    return std::to_string(size > cap ? cap : size);
}

std::optional<int> parseDimension(const std::string& answer, int maximum) {
    size_t digits = 0;
    if (!answer.empty() && (answer[0] == '+' || answer[0] == '-'))
        digits = 1;
    // Nine digits at most fit a 32-bit long, so strtol cannot overflow; leading zeros count
    // towards the nine.
    if (digits == answer.size() || answer.size() - digits > 9)
        return std::nullopt; // empty, a sign alone, or too long to be in range
    // strtol alone would skip leading blanks and stop quietly at trailing text such as "640x".
    for (size_t i = digits; i < answer.size(); ++i)
        if (answer[i] < '0' || answer[i] > '9')
            return std::nullopt;
    const long value = std::strtol(answer.c_str(), nullptr, 10);
    if (value < kMinDimension || value > maximum)
        return std::nullopt;
    return int(value);
}

// A fixed count of 0 means the format has no depth of its own.
int statusBits(PixelFormat format, int displayBits) {
    const int fixed = fixedColorBits(format);
    return fixed ? fixed : displayBits;
}

std::string colorText(int bits) {
    switch (bits) {
    case 1:
        return "2 Farben";
    case 4:
        return "16 Farben";
    case 8:
        return "256 Farben";
    case 15:
        return "32K Farben";
    case 16:
        return "64K Farben";
    case 24:
        return "16M Farben";
    default:
        return "64M Farben";
    }
}

// The scaling is by powers of two, so halves stay exact: 64 x 40 at 8 bits is 2.5 KB and gives 2.
int64_t sizeInKB(int64_t width, int64_t height, int bits) {
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return int64_t(std::nearbyint(double(width) * double(height) * bits * 0.125 / 1024));
}

std::string statusLineText(int width, int height, int bits) {
    return "Bildgrösse " + std::to_string(width) + " X " + std::to_string(height) + "  =  " +
           std::to_string(sizeInKB(width, height, bits)) + " KB mit " + colorText(bits);
}

int previewOffset(int box, int image) {
    return image < box ? (box - image) / 2 : 0;
}

} // namespace kapturix
