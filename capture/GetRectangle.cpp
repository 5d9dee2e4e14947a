// The rectangle selection window over a frozen snapshot of the screen, and its two entries.
#include "capture/GetRectangle.h"

#include "adjust/WorkingPictures.h"
#include "capture/ScreenGrab.h"
#include "picture/PictureImage.h"
#include "platform/System.h"
#include "platform/Ui.h"
#include "settings/SetupOptions.h"
#include "widgets/Trace.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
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

/// A further output's full-screen window of the selection: it paints the form's snapshot part
/// of its output and hands its pointer and keys to the form.
class SelectionOutputWindow : public QWidget {
public:
    SelectionOutputWindow(TGetRectangleForm1& form, QScreen* screen)
        : QWidget(&form, Qt::Window | Qt::FramelessWindowHint), form_(form) {
        setWindowTitle(form.windowTitle());
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setToolTip(form.toolTip());
        setMouseTracking(form.hasMouseTracking());
        // The toolkit takes a window's output from its geometry again: both name the output.
        setScreen(screen);
        setGeometry(screen->geometry());
        setWindowState(Qt::WindowFullScreen);
    }

protected:
    void paintEvent(QPaintEvent* event) override { form_.FormPaint(form_.viewOf(this), *event); }
    void mousePressEvent(QMouseEvent* event) override {
        form_.viewMousePress(form_.viewOf(this), event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        form_.viewMouseMove(form_.viewOf(this), event);
    }
    void mouseReleaseEvent(QMouseEvent*) override { form_.FormMouseUp(); }
    void keyPressEvent(QKeyEvent* event) override { form_.keyPressEvent(event); }

private:
    TGetRectangleForm1& form_;
};

namespace {

// A Wayland client cannot place its windows: the selection covers each output with a
// full-screen window of its own instead of one window over the whole desktop.
bool placesNoWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

void TGetRectangleForm1::FormCreate() {
    GrabDesktop(screenArea_, snapshot_);
    snapshotImage_ = toQImage(snapshot_).convertToFormat(QImage::Format_RGB32);
    fixedSizeMode_ = false;
    dragging_ = false;
    views_ = {View{this, screenArea_, 0}};
    if (placesNoWindows()) {
        createOutputViews();
    } else {
        // The window's logical pixels are device pixels / ratio; rounded up, it covers the
        // whole screen area also at a fractional ratio.
        const qreal scale = devicePixelRatioF();
        setGeometry(0, 0, int(std::ceil(screenArea_.width() / scale)),
                    int(std::ceil(screenArea_.height() / scale)));
    }
    const SetupOptions& options = setupOptions();
    form.R4->setText(QString::fromStdString(LastDefinedCaption(options.CustomW, options.CustomH)));
}

void TGetRectangleForm1::createOutputViews() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<ScreenRect> outputs;
    for (const QScreen* screen : screens) {
        const QRect g = screen->geometry();
        outputs.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    const std::vector<ScreenRect> parts =
        SnapshotPartsOfOutputs(outputs, snapshot_.width(), snapshot_.height());
    if (parts.empty())
        return; // no output known: the one window shows the whole snapshot where it is put
    views_.clear();
    // Moves without a button are told to the trace: see viewMouseMove.
    setMouseTracking(true);
    for (int i = 0; i < screens.size(); ++i) {
        QWidget* window = this;
        if (i == 0) {
            setScreen(screens[i]);
            setGeometry(screens[i]->geometry());
            setWindowState(Qt::WindowFullScreen);
        } else {
            window = new SelectionOutputWindow(*this, screens[i]);
        }
        const qreal scale =
            qreal(parts[size_t(i)].width()) / std::max(1, outputs[size_t(i)].width());
        views_.push_back(View{window, parts[size_t(i)], scale});
    }
}

void TGetRectangleForm1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TGetRectangleForm1::hideEvent(QHideEvent* event) {
    // The further outputs' windows go with the form: the cut waits for all of them to be gone.
    for (const View& view : views_)
        if (view.window != this)
            view.window->hide();
    QDialog::hideEvent(event);
}

void TGetRectangleForm1::FormShow() {
    std::string shown = "selection shown";
    for (const View& view : views_) {
        if (view.window != this)
            view.window->showFullScreen();
        const QScreen* screen = view.window->screen();
        shown += " " + (screen ? screen->name().toStdString() : std::string("?")) + " " +
                 std::to_string(view.area.left) + "," + std::to_string(view.area.top) + "," +
                 std::to_string(view.area.right) + "," + std::to_string(view.area.bottom);
    }
    traceEvent(shown);
    raise();
    activateWindow();
}

qreal TGetRectangleForm1::scaleOf(const View& view) const {
    return view.scale > 0 ? view.scale : view.window->devicePixelRatioF();
}

const TGetRectangleForm1::View& TGetRectangleForm1::viewAt(int32_t x, int32_t y) const {
    for (const View& view : views_)
        if (x >= view.area.left && x < view.area.right && y >= view.area.top &&
            y < view.area.bottom)
            return view;
    return views_.front();
}

const TGetRectangleForm1::View& TGetRectangleForm1::viewOf(const QWidget* window) const {
    for (const View& view : views_)
        if (view.window == window)
            return view;
    return views_.front();
}

QPoint TGetRectangleForm1::captured(const View& view, QPointF logical) const {
    // The platform hands over device pixels divided by the ratio: multiplied back they are
    // whole numbers again up to rounding noise, which the rounding removes.
    const qreal scale = scaleOf(view);
    return {view.area.left + int(std::lround(logical.x() * scale)),
            view.area.top + int(std::lround(logical.y() * scale))};
}

QRect TGetRectangleForm1::logicalArea(const View& view, const ScreenRect& rect) const {
    const qreal scale = scaleOf(view);
    // One logical pixel more on every side: the paint system rounds the area to device pixels
    // in its own way at fractional ratios.
    const int left = int(std::floor((rect.left - view.area.left) / scale)) - 1;
    const int top = int(std::floor((rect.top - view.area.top) / scale)) - 1;
    const int right = int(std::ceil((rect.right - view.area.left) / scale)) + 1;
    const int bottom = int(std::ceil((rect.bottom - view.area.top) / scale)) + 1;
    return QRect(left, top, right - left, bottom - top);
}

void TGetRectangleForm1::paintEvent(QPaintEvent* event) {
    FormPaint(viewOf(this), *event);
}

void TGetRectangleForm1::FormPaint(const View& view, QPaintEvent& event) {
    ++paintCount_;
    QPainter painter(view.window);
    // Painting in captured pixels: each pixel of the snapshot lands on one device pixel where
    // the view's scale is its ratio (X11, and every output of a Wayland desktop whose
    // highest scale the toolkit's ratio matches).
    const qreal scale = scaleOf(view);
    painter.setTransform(
        QTransform::fromScale(1 / scale, 1 / scale).translate(-view.area.left, -view.area.top),
        false);
    const QRect shown(view.area.left, view.area.top, view.area.width(), view.area.height());
    for (const QRect& area : event.region()) {
        const QRect device =
            QRect(QPoint(int(std::floor(area.left() * scale)), int(std::floor(area.top() * scale))),
                  QPoint(int(std::ceil((area.right() + 1) * scale)) - 1,
                         int(std::ceil((area.bottom() + 1) * scale)) - 1))
                .translated(view.area.left, view.area.top);
        const QRect inside = device.intersected(snapshotImage_.rect()).intersected(shown);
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
    // The old outline's pixels get the snapshot back, the new one's get their dots, in every
    // view the outline crosses.
    for (const std::optional<ScreenRect>& changed : {outline_, outline})
        if (changed)
            for (const ScreenRect& strip : OutlineStrips(*changed))
                for (const View& view : views_)
                    if (strip.left < view.area.right && strip.right > view.area.left &&
                        strip.top < view.area.bottom && strip.bottom > view.area.top)
                        view.window->update(logicalArea(view, strip));
    outline_ = outline;
}

void TGetRectangleForm1::updateSizeLabel() {
    if (fixedSizeMode_)
        return;
    const SizeLabel label = SizeLabelFor(rectangleSelectionMemory().corners);
    // The label goes with the anchor to the view of its output.
    const View& view = viewAt(label.anchorX, label.anchorY);
    QLabel& text = *form.StaticText1;
    if (text.parentWidget() != view.window) {
        const bool shown = !text.isHidden();
        text.setParent(view.window);
        text.setVisible(shown);
    }
    const qreal scale = scaleOf(view);
    text.move(int(std::lround((label.anchorX - view.area.left) / scale)) + label.offsetX,
              int(std::lround((label.anchorY - view.area.top) / scale)) + label.offsetY);
    text.setText(QString::fromStdString(label.text));
}

// The window's own position of an event: Qt rounds a widget's position() to whole logical
// pixels, which loses every other device pixel at ratio 2; the scene position keeps them.
void TGetRectangleForm1::viewMousePress(const View& view, QMouseEvent* event) {
    const QPoint at = captured(view, event->scenePosition());
    FormMouseDown(event->button(), at.x(), at.y());
}

void TGetRectangleForm1::viewMouseMove(const View& view, QMouseEvent* event) {
    const QPoint at = captured(view, event->scenePosition());
    // Where the pointer hovers, for the tests: a compositor lays out a new window in its own
    // time, and positions before that are not yet the output's.
    if (event->buttons() == Qt::NoButton)
        traceEvent("selection pointer " + std::to_string(at.x()) + "," + std::to_string(at.y()));
    FormMouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
}

void TGetRectangleForm1::mousePressEvent(QMouseEvent* event) {
    viewMousePress(viewOf(this), event);
}

void TGetRectangleForm1::mouseMoveEvent(QMouseEvent* event) {
    viewMouseMove(viewOf(this), event);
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
    traceEvent("selection press " + std::to_string(x) + "," + std::to_string(y));
    rectangleSelectionMemory().corners = {x, y, x, y};
    // The hint has done its work once the user presses a button.
    for (const View& view : views_)
        view.window->setToolTip(QString());
    QToolTip::hideText();
    if (button == Qt::RightButton) {
        const View& view = viewAt(x, y);
        const qreal scale = scaleOf(view);
        form.PopupMenu1->exec(
            view.window->mapToGlobal(QPoint(int(std::lround((x - view.area.left) / scale)),
                                            int(std::lround((y - view.area.top) / scale)))));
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
