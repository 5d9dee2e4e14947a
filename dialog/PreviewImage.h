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
    /// Shows the picture of that size whose parts `render` makes: given a rectangle of the
    /// picture's pixels, it gives the image of that part as the picture is when it is called.
    /// A paint in actual size asks for the part it draws only, so a large picture costs no
    /// more than the view shows, and a control that is never shown converts nothing.
    void setPicture(QSize size, std::function<QImage(const QRect&)> render);
    /// The whole picture (made from its parts' source when it was given so).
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
    /// The picture has been drawn (after every paint that drew one).
    void pictureDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// The whole picture; made on demand when only render_ is given.
    mutable QImage picture_;
    std::function<QImage(const QRect&)> render_;
    QSize size_;
    bool autoSize_ = true;
    bool stretch_ = false;
    bool pressed_ = false;
};
