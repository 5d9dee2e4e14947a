// The display-free rules of the rectangle selection: corners, label, outline, cut, prompts, delay.
#include "capture/RectangleSelection.h"

#include "picture/Picture.h"
#include "platform/System.h"
#include "platform/Ui.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace kapturix {

using platform::ScreenRect;

RectangleSelectionMemory& rectangleSelectionMemory() {
    static RectangleSelectionMemory memory;
    return memory;
}

ScreenRect NormalisedRectangle(const SelectionCorners& c) {
    return {std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2), std::max(c.y1, c.y2)};
}

namespace {

// A stored self-defined size can be any 32-bit number: the corner stops at the range's end
// instead of wrapping round.
int32_t saturated(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

SelectionCorners FixedSizeCorners(int32_t x, int32_t y, FixedSize size) {
    return {saturated(int64_t(x) - size.width), saturated(int64_t(y) - size.height), x, y};
}

bool IsLargeEnoughToCut(const ScreenRect& rect) {
    // In 64 bits: a rectangle kept from a larger screen must not overflow the sums.
    return int64_t(rect.right) > int64_t(rect.left) + 15 &&
           int64_t(rect.bottom) > int64_t(rect.top) + 15;
}

SizeLabel SizeLabelFor(const SelectionCorners& c) {
    SizeLabel label;
    label.anchorX = c.x1; // the label stays at the anchor's x whichever way the drag goes
    label.anchorY = c.y1;
    label.offsetX = 2;
    // Above the anchor while the rectangle extends downward, below it while it extends upward.
    label.offsetY = c.y1 > c.y2 ? 2 : -20;
    const ScreenRect r = NormalisedRectangle(c);
    label.text = std::to_string(int64_t(r.right) - r.left) + " x " +
                 std::to_string(int64_t(r.bottom) - r.top);
    return label;
}

std::vector<ScreenRect> OutlineStrips(const ScreenRect& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return {};
    std::vector<ScreenRect> strips;
    strips.push_back({r.left, r.top, r.right, r.top + 1});
    if (r.bottom - 1 > r.top)
        strips.push_back({r.left, r.bottom - 1, r.right, r.bottom});
    // The columns between the two rows, so no corner is in two strips.
    if (r.bottom - 2 > r.top) {
        strips.push_back({r.left, r.top + 1, r.left + 1, r.bottom - 1});
        if (r.right - 1 > r.left)
            strips.push_back({r.right - 1, r.top + 1, r.right, r.bottom - 1});
    }
    return strips;
}

bool IsOutlineDot(const ScreenRect& r, int32_t x, int32_t y) {
    // Along a row or a column the parity of x + y changes from pixel to pixel, around the
    // corners as well: every second border pixel.
    return ((int64_t(x) - r.left + int64_t(y) - r.top) & 1) == 0;
}

namespace {

Picture pictureLike(const Picture& model, int width, int height) {
    if (model.hasPalette())
        return Picture(width, height, model.format(), model.palette());
    if (model.format() == PixelFormat::Custom)
        return Picture(width, height, model.layout());
    return Picture(width, height, model.format());
}

} // namespace

Picture CutFromSnapshot(const Picture& snapshot, const ScreenRect& rect) {
    const int64_t wide = std::max<int64_t>(int64_t(rect.right) - rect.left, 0);
    const int64_t high = std::max<int64_t>(int64_t(rect.bottom) - rect.top, 0);
    if (wide > INT_MAX || high > INT_MAX)
        throw PictureError("the rectangle is too large for a picture");
    const int width = int(wide);
    const int height = int(high);
    Picture cut = pictureLike(snapshot, width, height);
    // The part of the rectangle inside the snapshot, in snapshot coordinates.
    const int64_t left = std::max<int64_t>(rect.left, 0);
    const int64_t top = std::max<int64_t>(rect.top, 0);
    const int64_t right = std::min<int64_t>(rect.right, snapshot.width());
    const int64_t bottom = std::min<int64_t>(rect.bottom, snapshot.height());
    const bool inside =
        left == rect.left && top == rect.top && right == rect.right && bottom == rect.bottom;
    if (!inside)
        cut.fill(kWhite);
    if (left >= right || top >= bottom)
        return cut;
    const int dx = int(left - rect.left);
    const int dy = int(top - rect.top);
    const bool samePixels = cut.sameEncoding(snapshot) && snapshot.bitsPerPixel() % 8 == 0;
    for (int64_t y = top; y < bottom; ++y) {
        const int targetY = int(y - top) + dy;
        if (samePixels) {
            const size_t bytes = size_t(snapshot.bitsPerPixel() / 8);
            std::memcpy(cut.row(targetY) + size_t(dx) * bytes,
                        snapshot.row(int(y)) + size_t(left) * bytes, size_t(right - left) * bytes);
            continue;
        }
        for (int64_t x = left; x < right; ++x)
            cut.setPixel(int(x - left) + dx, targetY, snapshot.pixel(int(x), int(y)));
    }
    return cut;
}

std::vector<ScreenRect> SnapshotPartsOfOutputs(const std::vector<ScreenRect>& outputs,
                                               int32_t snapshotWidth, int32_t snapshotHeight) {
    if (outputs.empty())
        return {};
    ScreenRect layout = outputs.front();
    for (const ScreenRect& o : outputs) {
        layout.left = std::min(layout.left, o.left);
        layout.top = std::min(layout.top, o.top);
        layout.right = std::max(layout.right, o.right);
        layout.bottom = std::max(layout.bottom, o.bottom);
    }
    if (layout.width() <= 0 || layout.height() <= 0)
        return {};
    // In 64 bits with the rounding of the division: the layout's units times the snapshot's
    // pixels can pass the 32-bit range on large desktops.
    const auto place = [](int64_t units, int64_t pixels, int64_t extent) {
        return int32_t((units * pixels * 2 + extent) / (extent * 2));
    };
    std::vector<ScreenRect> parts;
    for (const ScreenRect& o : outputs)
        parts.push_back({place(int64_t(o.left) - layout.left, snapshotWidth, layout.width()),
                         place(int64_t(o.top) - layout.top, snapshotHeight, layout.height()),
                         place(int64_t(o.right) - layout.left, snapshotWidth, layout.width()),
                         place(int64_t(o.bottom) - layout.top, snapshotHeight, layout.height())});
    return parts;
}

int32_t LargestCustomSize(int32_t screenExtent) {
    return screenExtent - 10;
}

std::string WidthPrompt(int32_t screenWidth) {
    return "Breite Eingeben ( 16 - " + std::to_string(LargestCustomSize(screenWidth)) + " )";
}

std::string HeightPrompt(int32_t screenHeight) {
    return "Höhe Eingeben ( 16 - " + std::to_string(LargestCustomSize(screenHeight)) + " )";
}

std::optional<int32_t> AcceptedCustomSize(const std::string& answer, int32_t largest) {
    size_t at = answer.find_first_not_of(' ');
    const size_t end = answer.find_last_not_of(' ') + 1;
    if (at == std::string::npos)
        return std::nullopt;
    bool negative = false;
    if (answer[at] == '+' || answer[at] == '-')
        negative = answer[at++] == '-';
    if (at == end)
        return std::nullopt;
    int64_t value = 0;
    for (; at < end; ++at) {
        const char c = answer[at];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(INT32_MAX) + 1);
    }
    if (negative)
        value = -value;
    if (value < kSmallestCustomSize || value > largest)
        return std::nullopt;
    return int32_t(value);
}

int32_t AskCustomSize(const std::string& prompt, int32_t defaultValue, int32_t largest) {
    const std::string defaultText = std::to_string(defaultValue);
    for (;;) {
        const std::string answer =
            platform::ui().inputBox(kSelfDefinedCaption, prompt, defaultText);
        if (const std::optional<int32_t> size = AcceptedCustomSize(answer, largest))
            return *size;
    }
}

std::string LastDefinedCaption(int32_t width, int32_t height) {
    return "Zuletzt definiert = " + std::to_string(width) + " x " + std::to_string(height);
}

namespace {

// The system service waits at most INT_MAX milliseconds at a time.
void waitMilliseconds(int64_t milliseconds) {
    while (milliseconds > 0) {
        const int part = int(std::min<int64_t>(milliseconds, INT_MAX));
        platform::systemService().sleep(part);
        milliseconds -= part;
    }
}

} // namespace

void RunRectangleEntry(int32_t delay, bool& adjustmentsLive, const RectangleEntrySteps& steps) {
    steps.hideDialog();
    try {
        waitMilliseconds((int64_t(delay) - 1) * kDelayStepMs);
        if (delay > 2)
            platform::ui().beep(platform::Beep::Stop);
        waitMilliseconds(kDelayStepMs);
        steps.grabRectangle();
        steps.autoCopyPicture();
        adjustmentsLive = true;
        steps.rebuildPicture();
    } catch (...) {
        // A hidden modal dialog could never be closed again: it comes back before the error
        // goes on to the error box.
        steps.showDialog();
        throw;
    }
    steps.showDialog();
}

} // namespace kapturix
