// The preview's picture control: a picture shown pixel for pixel, or stretched to the control.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

/// Shows one picture. With auto-size on, the control takes the size at which every pixel of
/// the picture covers exactly one device pixel of the screen, whatever the desktop's scale
/// factor (fractional ones included); with stretch on, the picture is stretched to the
/// control's whole area in device pixels, rows and columns repeated or dropped, never
/// smoothed. A left-button click on the control sends `clicked`.
class PreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImage(QWidget* parent = nullptr);

    /// Shows `picture`; with auto-size on, the control takes its size.
    void setPicture(const QImage& picture);
    /// Shows the picture of that size that `render` makes, which is called when the picture
    /// is first needed (painted or asked for): a control that is never shown converts
    /// nothing. `render` must give the picture as it is when it is called.
    void setPicture(QSize size, std::function<QImage()> render);
    const QImage& picture() const;

    bool autoSize() const { return autoSize_; }
    /// Auto-size on resizes the control to its picture at once.
    void setAutoSize(bool on);
    bool stretch() const { return stretch_; }
    void setStretch(bool on);

    /// The size in logical pixels whose device pixels hold the picture one to one (rounded
    /// up, so no picture pixel is cut off).
    QSize actualSize() const;
    /// Resizes to actualSize() while auto-size is on (after the scale factor changed, say).
    void fitToPicture();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    mutable QImage picture_;
    mutable std::function<QImage()> render_; ///< set while picture_ is still to be made
    QSize size_;
    bool autoSize_ = true;
    bool stretch_ = false;
    bool pressed_ = false;
};
