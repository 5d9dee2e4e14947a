// The rectangle selection window over a frozen snapshot of the screen, and its two entries.
#pragma once

#include "capture/RectangleSelection.h"
#include "picture/Picture.h"
#include "platform/Screen.h"
#include "ui_GetRectangle.h"

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QPaintEvent;
class SelectionOutputWindow;

namespace kapturix {
class WorkingPictures;
}

/// The selection window: borderless, on top, covering the screen area with a snapshot of the
/// screen taken when it is created. The left button drags a rectangle (or, after any right
/// button press, moves one of the fixed size chosen in the size menu); the first release of
/// any button closes it with OK, the system's close command and Esc without. Every coordinate it
/// reports, stores and cuts is in captured pixels, one per device pixel, also on a scaled
/// desktop where the window itself is laid out in larger logical pixels.
/// Where the platform places no windows (Wayland), the snapshot is shown full-screen on every
/// output instead, one window each showing its output's part: this window on the first output,
/// windows of its own on the others, which pass their pointer and keys on to it.
class TGetRectangleForm1 : public QDialog {
    Q_OBJECT
public:
    /// Creates the window over `screenArea` (left and top taken as 0) with the snapshot of it.
    /// Errors of the screen service propagate.
    explicit TGetRectangleForm1(const kapturix::platform::ScreenRect& screenArea,
                                QWidget* parent = nullptr);

    /// The screen as it was when the window was created; every cut comes from it.
    const kapturix::Picture& snapshot() const { return snapshot_; }
    bool fixedSizeMode() const { return fixedSizeMode_; }
    /// The drag flag: set by a move with the left button alone, cleared when stored.
    bool dragging() const { return dragging_; }
    /// The outline drawn now (normalised), nothing when none is drawn.
    std::optional<kapturix::platform::ScreenRect> outline() const { return outline_; }
    /// How often the window has painted; lets the desktop tests see it on the screen.
    int paintCount() const { return paintCount_; }
    /// The windows that show the snapshot, this one first, and the part each of them shows.
    struct View {
        QWidget* window = nullptr;
        kapturix::platform::ScreenRect area; ///< captured pixels, the snapshot's top-left (0, 0)
        qreal scale = 0; ///< captured pixels per logical pixel; 0: the device pixel ratio
    };
    const std::vector<View>& views() const { return views_; }

    /// Mouse press with `button` at (x, y) in captured pixels.
    void FormMouseDown(Qt::MouseButton button, int32_t x, int32_t y);
    /// Mouse move to (x, y); acts only with the left button alone and no Shift, Ctrl or Alt.
    void FormMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int32_t x,
                       int32_t y);
    /// Mouse release of any button: stores a dragged rectangle and closes with OK.
    void FormMouseUp();

    // The size menu.
    void R1Click();
    void R2Click();
    /// Asks for the self-defined width and height (16 to the screen's size − 10).
    void R3Click();
    void R4Click();

    /// The form's components by their designer names.
    Ui::TGetRectangleForm1 form;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// Esc closes the window without a cut, as the system's close command does; other keys
    /// do nothing.
    void keyPressEvent(QKeyEvent* event) override;

    void hideEvent(QHideEvent* event) override;

private:
    friend class SelectionOutputWindow;

    void FormCreate();
    void FormShow();
    void FormPaint(const View& view, QPaintEvent& event);
    void drawOutline(QPainter& painter, const QRect& deviceArea);
    void setOutline(std::optional<kapturix::platform::ScreenRect> outline);
    void updateSizeLabel();
    void chooseFixedSize(kapturix::FixedSize size);
    /// One full-screen view per output, where the platform places no windows.
    void createOutputViews();
    qreal scaleOf(const View& view) const;
    /// The view whose area holds the captured pixel (x, y); the first when none does.
    const View& viewAt(int32_t x, int32_t y) const;
    const View& viewOf(const QWidget* window) const;
    /// Captured pixels of a position in a view's window.
    QPoint captured(const View& view, QPointF logical) const;
    /// The logical area of a view's window that covers the captured pixels of `rect`.
    QRect logicalArea(const View& view, const kapturix::platform::ScreenRect& rect) const;
    void viewMousePress(const View& view, QMouseEvent* event);
    void viewMouseMove(const View& view, QMouseEvent* event);

    kapturix::platform::ScreenRect screenArea_;
    kapturix::Picture snapshot_;
    QImage snapshotImage_; ///< the snapshot in the form it is painted from
    bool fixedSizeMode_ = false;
    bool dragging_ = false;
    std::optional<kapturix::platform::ScreenRect> outline_;
    int paintCount_ = 0;
    std::vector<View> views_;
};

namespace kapturix {

/// `GrabRectangle`: shows the selection window over `screenArea` modally; when it closes with
/// OK and the last selected rectangle has at least 16 × 16 pixels, waits 400 ms and makes the
/// part of the snapshot under it the new source picture of `pictures` (the picture dimensions
/// its size, the colour depth 1 bit with `blackAndWhite`, else the picture's own) and returns
/// the rectangle. A smaller or missing rectangle sounds the exclamation warning; then, and
/// when the window was closed otherwise (without a warning), the source picture stays as it
/// was and nothing is returned. This is the `CaptureHooks::grabRectangle` of key functions 4
/// and 5, which cut at once without a delay.
std::optional<platform::ScreenRect> GrabRectangle(const platform::ScreenRect& screenArea,
                                                  WorkingPictures& pictures, bool blackAndWhite);

/// The capture dialog's work that its rectangle command calls.
struct RectangleDialogHooks {
    /// `AutoCopyPicture`: the automatic clipboard copy of the source picture.
    std::function<void()> autoCopyPicture;
    /// `RebuildPicture`: builds the shown picture from the source picture.
    std::function<void()> rebuildPicture;
};

/// The capture dialog's " Rechteck ausschneiden" (`GetRectangularArea1Click`, and
/// `SpeedButton6Click`): hides `dialog` without ending its modal loop, waits `Delay` × 900 ms
/// (the stop warning 900 ms before the end when `Delay` > 2), runs GrabRectangle, the
/// automatic copy, sets `adjustmentsLive` (the cycle's `AdjustmentsLive`) and rebuilds, and shows
/// `dialog` again (also when an error propagates).
void GetRectangleFromDialog(QWidget& dialog, const platform::ScreenRect& screenArea,
                            WorkingPictures& pictures, bool blackAndWhite, bool& adjustmentsLive,
                            const RectangleDialogHooks& hooks);

} // namespace kapturix
