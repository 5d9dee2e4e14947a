// Where the capture dialog and its preview go: the stored place, the window manager's frame.
#include "dialog/Main.h"

#include "adjust/DepthAndDimensions.h"
#include "capture/CaptureSequence.h"
#include "capture/GetRectangle.h"
#include "dialog/DialogFrame.h"
#include "dialog/MainRules.h"
#include "platform/Printing.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "settings/SetupOptions.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <stdexcept>
#include <utility>

using namespace kapturix;

namespace {

// How long the window manager may take to say which frame it will draw: it answers within
// milliseconds, but a loaded machine has kept it busy for over half a second.
constexpr int kFrameEstimateWaitMs = 2000;

// The frame (in the window's logical pixels) the window manager will put around the top-level
// `window`, asked before it is first shown; makes the window's native window.
std::optional<QMargins> expectedFrameMargins(QWidget& window) {
    const auto native = platform::WindowId(window.winId());
    const std::optional<platform::FrameExtents> device =
        platform::screen().expectedFrame(native, kFrameEstimateWaitMs);
    if (!device)
        return std::nullopt;
    const qreal ratio = window.devicePixelRatioF();
    const auto logical = [ratio](int v) { return int(std::lround(v / ratio)); };
    return QMargins(logical(device->left), logical(device->top), logical(device->right),
                    logical(device->bottom));
}

} // namespace

void TMain1::rememberFrame() {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame != client)
        host_.frame().lastMargins =
            QMargins(client.left() - frame.left(), client.top() - frame.top(),
                     frame.right() - client.right(), frame.bottom() - client.bottom());
}

void TMain1::askFrameEstimate() {
    // The outer size counts, but the frame is not there before the dialog is first shown.
    // A stand-in window of the same kind asks for it. A native window made after the move
    // asks for its frame's position; one made before it asks for its client area's.
    DialogFrame& known = host_.frame();
    if (known.estimateAsked)
        return;
    QDialog standIn;
    standIn.setWindowFlags(windowFlags());
    standIn.setFixedSize(size()); // a fixed size has no resize handle in the frame
    known.estimate = expectedFrameMargins(standIn);
    known.estimateAsked = true;
}

void TMain1::placeWindow() {
    SetupOptions& options = setupOptions();
    PlacementInput input;
    askFrameEstimate();
    const DialogFrame& known = host_.frame();
    const QMargins frame = known.estimate.value_or(known.lastMargins);
    const QSize outer = size().grownBy(frame);
    input.outerWidth = outer.width();
    input.outerHeight = outer.height();
    input.titleHeight = frame.top();
    for (const QScreen* monitor : QGuiApplication::screens()) {
        const QRect r = monitor->geometry();
        input.monitors.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    const QPoint pointer = QCursor::pos();
    input.pointer = {pointer.x(), pointer.y()};
    input.screenArea = screenArea_;
    const platform::ScreenPoint stored{options.PositionX, options.PositionY};
    const platform::ScreenPoint position = dialogPosition(stored, input);
    if (!(position == stored)) {
        options.PositionX = position.x;
        options.PositionY = position.y;
    }
    const QPoint framePosition(options.PositionX, options.PositionY);
    const bool madeAhead = testAttribute(Qt::WA_WState_Created);
    move(madeAhead ? framePosition + QPoint(frame.left(), frame.top()) : framePosition);
}

void TMain1::setPositionsFromSettings() {
    // The bars and up-downs keep to their ranges; the numbers show the stored values.
    const SetupOptions& options = setupOptions();
    form.ScrollBar1->setValue(options.Brightness);
    form.ScrollBar2->setValue(options.Contrast);
    form.ScrollBar4->setValue(options.ScaleSize);
    form.UpDown2->setPosition(int16_t(options.Copies));
    form.UpDown1->setPosition(int16_t(options.FrameSize));
    form.UpDown3->setPosition(int16_t(options.BMargin));
    form.StaticText7->setText(QString::number(options.BMargin));
    form.StaticText1->setText(QString::number(options.FrameSize));
    form.StaticText4->setText(QString::number(options.Brightness));
    form.StaticText5->setText(QString::number(options.Contrast));
    form.StaticText2->setText(QString::number(options.Copies));
    form.StaticText3->setText(QString::number(options.ScaleSize) + " %");
}

void TMain1::placePreview() {
    if (previewFits_)
        return;
    form.Image1->fitToPicture();
    const QSize box = form.ScrollBox1->viewport()->size();
    const QSize image = form.Image1->size();
    const int x = previewOffset(box.width(), image.width());
    const int y = previewOffset(box.height(), image.height());
    // A picture larger than the box keeps the place its scrolling gives it.
    const QPoint scrolled = form.Image1->pos();
    const QPoint wanted(x > 0 ? x : std::min(scrolled.x(), 0),
                        y > 0 ? y : std::min(scrolled.y(), 0));
    if (form.Image1->pos() != wanted)
        form.Image1->move(wanted);
}
