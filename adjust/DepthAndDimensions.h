// The rules of the colour-depth menu, the picture-dimension prompts, the status line and the
// preview's position.
#pragma once

#include "picture/PixelFormat.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kapturix {

/// One item of the colour-depth menu.
struct ColorDepthItem {
    const char* name;    ///< designer name, e.g. "Coldepth1"
    const char* caption; ///< "&&" shows as one "&"
    PixelFormat depth;   ///< the colour depth it sets
};

/// The seven items in menu order: 1, 4, 8, 15, 16, 24 and 32 bits.
extern const ColorDepthItem kColorDepthItems[7];

/// The first menu position (0 to 6) that is deeper than the display allows: the items from
/// there to the end are disabled when the menu opens. Nothing for a display depth the table
/// does not name (32 among them): then every item is offered.
std::optional<int> firstDisabledDepthItem(int displayDepth);

/// Limits and texts of the "Bilddimensionen" prompts.
inline constexpr int kMinDimension = 16;
inline constexpr int kMaxWidth = 1280;
inline constexpr int kMaxHeight = 1024;

/// The proposed answer: `size` in decimal, `cap` when it is larger.
std::string dimensionDefault(int size, int cap);
/// An answer as a whole number within [kMinDimension, maximum]: an optional sign and decimal
/// digits, nothing else. Nothing when it is not such a number or lies outside.
std::optional<int> parseDimension(const std::string& answer, int maximum);

/// Bits per pixel the status line counts for a shown picture of `format`: 1, 4, 8, 15, 16,
/// 24 or 32 for the codes 1 to 7, the display's bits for code 0 or any other format.
int statusBits(PixelFormat format, int displayBits);
/// "2 Farben" ... "64M Farben" by bits; "64M Farben" for a number of bits the table lacks.
std::string colorText(int bits);
/// width × height × bits / 8 / 1024, rounded to the nearest integer, halves to even.
int64_t sizeInKB(int64_t width, int64_t height, int bits);
/// "Bildgrösse 1024 X 768  =  2304 KB mit 16M Farben".
std::string statusLineText(int width, int height, int bits);

/// Where the preview places a picture `image` pixels long in a box `box` long (either
/// direction): centred, rounded toward zero, while it is shorter; else at 0.
int previewOffset(int box, int image);

} // namespace kapturix
