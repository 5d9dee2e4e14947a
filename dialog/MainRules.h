// Display-free rules of the capture dialog: its position, the memory line, the footer text.
#pragma once

#include "platform/Screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kapturix {

/// `value` in the general floating-point format: the shortest form with up to 15
/// significant digits, no thousands separator, `decimalPoint` between the whole and the
/// fraction; an exponent ("1.5E20", "1E-7") only where the fixed form would need more than
/// 15 digits before the point or the number is below 0.0001.
std::string generalFloatText(double value, const std::string& decimalPoint);

/// Bytes are counted in "MB" of 1,024,000 bytes in the memory line.
inline constexpr double kMemoryLineDivisor = 1024000.0;
/// "Speicher = 7812.5 MB  /  Freier Speicher = 3906.25 MB".
std::string memoryLineText(uint64_t totalBytes, uint64_t freeBytes,
                           const std::string& decimalPoint);

/// What the dialog's placement needs to know: its outer size (frame and title included) and
/// the height of its title bar, the monitors in desktop coordinates, where the pointer is,
/// and the whole screen area (used when no monitor is known).
struct PlacementInput {
    int32_t outerWidth = 0;
    int32_t outerHeight = 0;
    int32_t titleHeight = 0;
    std::vector<platform::ScreenRect> monitors;
    platform::ScreenPoint pointer;
    platform::ScreenRect screenArea;
};

/// (area − size) × 0.5 rounded to the nearest integer, halves to the even neighbour.
int32_t centredOffset(int32_t area, int32_t size);

/// The monitor the dialog is centred on: the one holding the pointer, else the first one;
/// the screen area when no monitor is known.
platform::ScreenRect centringMonitor(const PlacementInput& input);

/// True when some part of the title bar of a dialog at `position` lies on a monitor.
bool titleBarVisible(platform::ScreenPoint position, const PlacementInput& input);

/// The dialog's top-left corner for the stored position: the stored one, unless it is
/// (0, 0) or would leave the whole title bar off every monitor; then centred on
/// centringMonitor(). With one monitor covering the screen area this is the centring of the
/// screen area.
platform::ScreenPoint dialogPosition(platform::ScreenPoint stored, const PlacementInput& input);

/// The entry field of the footer-text prompt holds at most this many characters.
inline constexpr int kFooterFieldLength = 255;
/// What the footer-text prompt's entry field can return for the answer `answer` to the
/// prefilled `previous`: a typed text is cut to kFooterFieldLength characters (UTF-8), the
/// prefilled text comes back as it was.
std::string footerFieldText(const std::string& answer, const std::string& previous);

} // namespace kapturix
