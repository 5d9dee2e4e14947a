// The rectangle selection window over a frozen snapshot of the screen, and its two entries.
#include "capture/GetRectangle.h"

#include "adjust/WorkingPictures.h"
#include "capture/ScreenGrab.h"
#include "picture/PictureImage.h"
#include "platform/System.h"
#include "platform/Ui.h"
#include "settings/SetupOptions.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

#include <cmath>

using namespace kapturix;
using platform::ScreenRect;

TGetRectangleForm1::TGetRectangleForm1(const ScreenRect& screenArea, QWidget* parent)
    : QDialog(parent), screenArea_(screenArea) {
    form.setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Painting covers every pixel from the snapshot: no background is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    QLabel& label = *form.StaticText1;
    QPalette colors = label.palette();
    colors.setColor(QPalette::Window, colors.color(QPalette::ToolTipBase));
    colors.setColor(QPalette::WindowText, colors.color(QPalette::ToolTipText));
    label.setPalette(colors);
    label.setFixedSize(kSizeLabelWidth, kSizeLabelHeight);
    // The label follows the anchor; presses and moves over it belong to the window.
    label.setAttribute(Qt::WA_TransparentForMouseEvents);
    label.hide();

    connect(form.R1, &QAction::triggered, this, &TGetRectangleForm1::R1Click);
    connect(form.R2, &QAction::triggered, this, &TGetRectangleForm1::R2Click);
    connect(form.R3, &QAction::triggered, this, &TGetRectangleForm1::R3Click);
    connect(form.R4, &QAction::triggered, this, &TGetRectangleForm1::R4Click);
    FormCreate();
}

void TGetRectangleForm1::FormCreate() {
    GrabDesktop(screenArea_, snapshot_);
    snapshotImage_ = toQImage(snapshot_).convertToFormat(QImage::Format_RGB32);
    fixedSizeMode_ = false;
    dragging_ = false;
    // The window's logical pixels are device pixels / ratio; rounded up, it covers the whole
    // screen area also at a fractional ratio.
    const qreal scale = devicePixelRatioF();
    setGeometry(0, 0, int(std::ceil(screenArea_.width() / scale)),
                int(std::ceil(screenArea_.height() / scale)));
    const SetupOptions& options = setupOptions();
    form.R4->setText(QString::fromStdString(LastDefinedCaption(options.CustomW, options.CustomH)));
}

void TGetRectangleForm1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TGetRectangleForm1::FormShow() {
    raise();
    activateWindow();
}

int32_t TGetRectangleForm1::captured(qreal logical) const {
    // The platform hands over device pixels divided by the ratio: multiplied back they are
    // whole numbers again up to rounding noise, which the rounding removes.
    return int32_t(std::lround(logical * devicePixelRatioF()));
}

QRect TGetRectangleForm1::logicalArea(const ScreenRect& rect) const {
    const qreal scale = devicePixelRatioF();
    // One logical pixel more on every side: the paint system rounds the area to device pixels
    // in its own way at fractional ratios.
    const int left = int(std::floor(rect.left / scale)) - 1;
    const int top = int(std::floor(rect.top / scale)) - 1;
    const int right = int(std::ceil(rect.right / scale)) + 1;
    const int bottom = int(std::ceil(rect.bottom / scale)) + 1;
    return QRect(left, top, right - left, bottom - top);
}

void TGetRectangleForm1::paintEvent(QPaintEvent* event) {
    FormPaint(*event);
}

void TGetRectangleForm1::FormPaint(QPaintEvent& event) {
    ++paintCount_;
    QPainter painter(this);
    // Painting in device pixels: each pixel of the snapshot lands on one pixel of the screen.
    const qreal scale = devicePixelRatioF();
    painter.setTransform(QTransform::fromScale(1 / scale, 1 / scale));
    for (const QRect& area : event.region()) {
        const QRect device(
            QPoint(int(std::floor(area.left() * scale)), int(std::floor(area.top() * scale))),
            QPoint(int(std::ceil((area.right() + 1) * scale)) - 1,
                   int(std::ceil((area.bottom() + 1) * scale)) - 1));
        const QRect inside = device.intersected(snapshotImage_.rect());
        if (inside != device)
            painter.fillRect(device, Qt::black); // beyond the screen's last pixel
        if (inside.isEmpty())
            continue;
        painter.drawImage(inside.topLeft(), snapshotImage_, inside);
        drawOutline(painter, inside);
    }
}

void TGetRectangleForm1::drawOutline(QPainter& painter, const QRect& deviceArea) {
    if (!outline_)
        return;
    for (const ScreenRect& strip : OutlineStrips(*outline_)) {
        const QRect part =
            QRect(QPoint(strip.left, strip.top), QPoint(strip.right - 1, strip.bottom - 1))
                .intersected(deviceArea);
        if (part.isEmpty())
            continue;
        QImage dots = snapshotImage_.copy(part);
        for (int y = 0; y < dots.height(); ++y) {
            auto* pixels = reinterpret_cast<QRgb*>(dots.scanLine(y));
            for (int x = 0; x < dots.width(); ++x)
                if (IsOutlineDot(*outline_, part.left() + x, part.top() + y))
                    pixels[x] ^= 0x00FFFFFFu; // the inverse of the snapshot's pixel
        }
        painter.drawImage(part.topLeft(), dots);
    }
}

void TGetRectangleForm1::setOutline(std::optional<ScreenRect> outline) {
    // The old outline's pixels get the snapshot back, the new one's get their dots.
    for (const std::optional<ScreenRect>& changed : {outline_, outline})
        if (changed)
            for (const ScreenRect& strip : OutlineStrips(*changed))
                update(logicalArea(strip));
    outline_ = outline;
}

void TGetRectangleForm1::updateSizeLabel() {
    if (fixedSizeMode_)
        return;
    const SizeLabel label = SizeLabelFor(rectangleSelectionMemory().corners);
    const qreal scale = devicePixelRatioF();
    form.StaticText1->move(int(std::lround(label.anchorX / scale)) + label.offsetX,
                           int(std::lround(label.anchorY / scale)) + label.offsetY);
    form.StaticText1->setText(QString::fromStdString(label.text));
}

// The window's own position of an event: Qt rounds a widget's position() to whole logical
// pixels, which loses every other device pixel at ratio 2; the scene position keeps them.
void TGetRectangleForm1::mousePressEvent(QMouseEvent* event) {
    FormMouseDown(event->button(), captured(event->scenePosition().x()),
                  captured(event->scenePosition().y()));
}

void TGetRectangleForm1::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(event->buttons(), event->modifiers(), captured(event->scenePosition().x()),
                  captured(event->scenePosition().y()));
}

void TGetRectangleForm1::mouseReleaseEvent(QMouseEvent*) {
    FormMouseUp();
}

void TGetRectangleForm1::keyPressEvent(QKeyEvent* event) {
    // Esc gives up the selection as closing the window does: nothing is cut. Every other key
    // is left alone, Enter included, which would otherwise end a dialog with OK.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        reject();
}

void TGetRectangleForm1::FormMouseDown(Qt::MouseButton button, int32_t x, int32_t y) {
    rectangleSelectionMemory().corners = {x, y, x, y};
    // The hint has done its work once the user presses a button.
    setToolTip(QString());
    QToolTip::hideText();
    if (button == Qt::RightButton) {
        const qreal scale = devicePixelRatioF();
        form.PopupMenu1->exec(
            mapToGlobal(QPoint(int(std::lround(x / scale)), int(std::lround(y / scale)))));
        fixedSizeMode_ = true; // whatever was chosen, or nothing
    }
    if (button == Qt::LeftButton) {
        setOutline(NormalisedRectangle(rectangleSelectionMemory().corners));
        updateSizeLabel();
        if (!fixedSizeMode_)
            form.StaticText1->show();
    }
}

void TGetRectangleForm1::FormMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                       int32_t x, int32_t y) {
    if (buttons != Qt::LeftButton ||
        (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return;
    RectangleSelectionMemory& memory = rectangleSelectionMemory();
    dragging_ = true;
    setOutline(std::nullopt);
    if (fixedSizeMode_) {
        memory.corners = FixedSizeCorners(x, y, memory.fixedSize);
    } else {
        memory.corners.x2 = x;
        memory.corners.y2 = y;
    }
    updateSizeLabel();
    setOutline(NormalisedRectangle(memory.corners));
}

void TGetRectangleForm1::FormMouseUp() {
    if (dragging_) {
        RectangleSelectionMemory& memory = rectangleSelectionMemory();
        setOutline(std::nullopt);
        const ScreenRect rect = NormalisedRectangle(memory.corners);
        memory.corners = {rect.left, rect.top, rect.right, rect.bottom};
        memory.lastSelected = rect;
        dragging_ = false;
    }
    done(QDialog::Accepted);
}

void TGetRectangleForm1::chooseFixedSize(FixedSize size) {
    rectangleSelectionMemory().fixedSize = size;
}

void TGetRectangleForm1::R1Click() {
    form.R1->setChecked(true);
    chooseFixedSize({16, 16});
}

void TGetRectangleForm1::R2Click() {
    form.R2->setChecked(true);
    chooseFixedSize({32, 32});
}

void TGetRectangleForm1::R3Click() {
    form.R3->setChecked(true);
    SetupOptions& options = setupOptions();
    FixedSize& size = rectangleSelectionMemory().fixedSize;
    size.width = AskCustomSize(WidthPrompt(screenArea_.width()), options.CustomW,
                               LargestCustomSize(screenArea_.width()));
    options.CustomW = size.width;
    size.height = AskCustomSize(HeightPrompt(screenArea_.height()), options.CustomH,
                                LargestCustomSize(screenArea_.height()));
    options.CustomH = size.height;
}

void TGetRectangleForm1::R4Click() {
    const SetupOptions& options = setupOptions();
    chooseFixedSize({options.CustomW, options.CustomH});
}

namespace kapturix {

std::optional<ScreenRect> GrabRectangle(const ScreenRect& screenArea, WorkingPictures& pictures,
                                        bool blackAndWhite) {
    TGetRectangleForm1 window(screenArea);
    const bool closedWithOk = window.exec() == QDialog::Accepted;
    QGuiApplication::sync(); // off the screen before the wait
    if (!closedWithOk)
        return std::nullopt;
    const ScreenRect rect = rectangleSelectionMemory().lastSelected;
    if (!IsLargeEnoughToCut(rect)) {
        platform::ui().beep(platform::Beep::Exclamation);
        return std::nullopt;
    }
    platform::systemService().sleep(kCutWaitMs);
    pictures.setSource(CutFromSnapshot(window.snapshot(), rect));
    pictures.parameters().colorDepth = colorDepthFor(blackAndWhite, pictures.source());
    return rect;
}

namespace {

// QDialog::hide() would end the modal loop the dialog runs in; hiding its window alone
// unmaps it and keeps the loop (and the widget's visible state follows the window's).
void setDialogShown(QWidget& dialog, bool shown) {
    if (QWindow* window = dialog.windowHandle())
        window->setVisible(shown);
    else
        dialog.setVisible(shown);
    if (shown)
        dialog.activateWindow();
    QGuiApplication::sync(); // hidden on the screen before the wait, shown before going on
}

} // namespace

void GetRectangleFromDialog(QWidget& dialog, const ScreenRect& screenArea,
                            WorkingPictures& pictures, bool blackAndWhite, bool& adjustmentsLive,
                            const RectangleDialogHooks& hooks) {
    RectangleEntrySteps steps;
    steps.hideDialog = [&] { setDialogShown(dialog, false); };
    steps.grabRectangle = [&] { GrabRectangle(screenArea, pictures, blackAndWhite); };
    steps.autoCopyPicture = hooks.autoCopyPicture;
    steps.rebuildPicture = hooks.rebuildPicture;
    steps.showDialog = [&] { setDialogShown(dialog, true); };
    RunRectangleEntry(setupOptions().Delay, adjustmentsLive, steps);
}

} // namespace kapturix
