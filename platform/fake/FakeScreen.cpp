// A screen service for tests: a scripted screen picture, windows, pointer and arrow.
#include "platform/fake/FakeScreen.h"

#include <stdexcept>

namespace kapturix::platform {

// Answers screen queries from a picture and from values the test sets, while recording copied
// areas and counting pointer and arrow reads. Copies read the picture as it is at that moment, so
// a test can repaint it between them.
FakeScreen::FakeScreen(int width, int height) : screen_(width, height, PixelFormat::Bits24) {}

ScreenSize FakeScreen::size() {
    return {screen_.width(), screen_.height()};
}

void FakeScreen::copyArea(const ScreenRect& area, Picture& into) {
    // Recorded before any check, so failed copies are listed too. `into` is emptied next, so a
    // throw leaves no old picture behind.
    copied_.push_back(area);
    into = Picture();
    if (failCopies_)
        throw std::runtime_error("fake screen: copy failed");
    // Right and bottom are exclusive: on an 800x600 screen, right = 800 and bottom = 600 still
    // fit.
    const bool inside = area.left >= 0 && area.top >= 0 && area.right <= screen_.width() &&
                        area.bottom <= screen_.height();
    if (!inside || area.width() <= 0 || area.height() <= 0)
        throw std::runtime_error("fake screen: area outside the screen or empty");
    into = Picture::uninitialised(area.width(), area.height(), PixelFormat::Display);
    for (int y = 0; y < into.height(); ++y)
        for (int x = 0; x < into.width(); ++x)
            into.setPixel(x, y, screen_.pixel(area.left + x, area.top + y));
}

const FakeScreen::Window* FakeScreen::find(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

ScreenRect FakeScreen::outerRect(WindowId window) {
    const Window* w = find(window);
    // An unknown window id gives the whole screen, here and in clientRect().
    return w ? w->outer : ScreenRect{0, 0, screen_.width(), screen_.height()};
}

ScreenRect FakeScreen::clientRect(WindowId window) {
    const Window* w = find(window);
    return w ? w->client : ScreenRect{0, 0, screen_.width(), screen_.height()};
}

ScreenPoint FakeScreen::pointerPosition() {
    ++pointerReads_;
    return pointer_;
}

PointerImage FakeScreen::arrowImage() {
    ++arrowReads_;
    return arrow_;
}

} // namespace kapturix::platform
