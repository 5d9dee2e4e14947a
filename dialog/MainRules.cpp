// Display-free rules of the capture dialog: its position, the memory line, the footer text.
#include "dialog/MainRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kapturix {

std::string generalFloatText(double value, const std::string& decimalPoint) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text(buffer);
    // The exponent is cut off before the point is replaced and put back at the end, so a longer or
    // empty `decimalPoint` cannot shift the position found here.
    const size_t e = text.find('e');
    std::string exponent;
    if (e != std::string::npos) {
        // "1.5e+20" becomes "1.5E20", "1e-07" becomes "1E-7".
        const int power = std::atoi(text.c_str() + e + 1);
        exponent = "E" + std::to_string(power);
        text.erase(e);
    }
    // "%.15g" drops trailing zeros along with a bare point, so a whole value such as 7812.0
    // arrives as "7812" and gets no separator.
    const size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, decimalPoint);
    return text + exponent;
}

std::string memoryLineText(uint64_t totalBytes, uint64_t freeBytes,
                           const std::string& decimalPoint) {
    // 8,000,000,000 bytes / 1,024,000 gives "7812.5".
    return "Speicher = " + generalFloatText(double(totalBytes) / kMemoryLineDivisor, decimalPoint) +
           " MB  /  Freier Speicher = " +
           generalFloatText(double(freeBytes) / kMemoryLineDivisor, decimalPoint) + " MB";
}

int32_t centredOffset(int32_t area, int32_t size) {
    // Subtracting as doubles keeps extreme coordinates from overflowing int32_t. A size larger
    // than the area gives a negative offset: 800 and 1001 give -100.5, rounded to -100.
    return int32_t(std::nearbyint((double(area) - double(size)) * 0.5));
}

namespace {

bool contains(const platform::ScreenRect& r, platform::ScreenPoint p) {
    // Right and bottom are exclusive, so with monitors at 0–1920 and 1920–3840 a pointer at x =
    // 1920 belongs to the second alone.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool intersects(const platform::ScreenRect& a, const platform::ScreenRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::vector<platform::ScreenRect> monitorsOf(const PlacementInput& input) {
    // The list returned is never empty, which centringMonitor() relies on when it calls front().
    if (input.monitors.empty())
        return {input.screenArea};
    return input.monitors;
}

} // namespace

platform::ScreenRect centringMonitor(const PlacementInput& input) {
    const std::vector<platform::ScreenRect> monitors = monitorsOf(input);
    for (const platform::ScreenRect& monitor : monitors)
        if (contains(monitor, input.pointer))
            return monitor;
    return monitors.front();
}

bool titleBarVisible(platform::ScreenPoint position, const PlacementInput& input) {
    // An unknown title bar counts as the dialog's top row.
    const int32_t height = input.titleHeight > 0 ? input.titleHeight : 1;
    // Only the title strip is tested, since the dialog is dragged by it. With a height of 25 and a
    // monitor starting at y = 0, a dialog at y = -24 still shows one row, while at y = -25 the bar
    // merely touches the edge and counts as hidden.
    const platform::ScreenRect bar{position.x, position.y, position.x + input.outerWidth,
                                   position.y + height};
    for (const platform::ScreenRect& monitor : monitorsOf(input))
        if (intersects(bar, monitor))
            return true;
    return false;
}

platform::ScreenPoint dialogPosition(platform::ScreenPoint stored, const PlacementInput& input) {
    // Both coordinates must be zero to mean "not stored": (0, 5) is a real position.
    const bool unset = stored.x == 0 && stored.y == 0;
    if (!unset && titleBarVisible(stored, input))
        return stored;
    const platform::ScreenRect monitor = centringMonitor(input);
    // The offsets are relative to the monitor, so its corner is added: an 800 wide dialog on a
    // monitor at 1920–3840 gets 1920 + 560 = 2480.
    return {monitor.left + centredOffset(monitor.width(), input.outerWidth),
            monitor.top + centredOffset(monitor.height(), input.outerHeight)};
}

namespace {

// Bytes of the first `characters` characters of a UTF-8 text.
size_t utf8Prefix(const std::string& text, int characters) {
    size_t i = 0;
    // Each round takes one lead byte and its continuation bytes, so a cut never splits a
    // character: for "aé" (3 bytes) one character gives 1, two or more give 3.
    for (int n = 0; n < characters && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i; // continuation bytes belong to the character before
    }
    return i;
}

} // namespace

std::string footerFieldText(const std::string& answer, const std::string& previous) {
    // An untouched text longer than the field must survive confirming the prompt, so the
    // comparison comes before the cut.
    if (answer == previous)
        return answer;
    return answer.substr(0, utf8Prefix(answer, kFooterFieldLength));
}

} // namespace kapturix
