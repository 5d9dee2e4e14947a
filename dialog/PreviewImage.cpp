// The preview's picture control: a picture shown pixel for pixel, or stretched to the control.
#include "dialog/PreviewImage.h"

#include "picture/PictureImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewImage::setPicture(const QImage& picture) {
    picture_ = picture;
    render_ = nullptr;
    size_ = picture.size();
    fitToPicture();
    update();
}

void PreviewImage::setPicture(QSize size, std::function<QImage(const QRect&)> render) {
    picture_ = QImage();
    render_ = std::move(render);
    size_ = size;
    fitToPicture();
    update();
}

const QImage& PreviewImage::picture() const {
    if (picture_.isNull() && render_ && !size_.isEmpty())
        picture_ = render_(QRect(QPoint(0, 0), size_));
    return picture_;
}

void PreviewImage::setAutoSize(bool on) {
    autoSize_ = on;
    fitToPicture();
}

void PreviewImage::setStretch(bool on) {
    stretch_ = on;
    update();
}

QSize PreviewImage::actualSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::ceil(size_.width() / ratio)), int(std::ceil(size_.height() / ratio)));
}

void PreviewImage::fitToPicture() {
    if (autoSize_ && size() != actualSize())
        resize(actualSize());
}

void PreviewImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (size_.isEmpty())
        return;
    // Drawn in device pixels: one unit of this transform is one pixel of the screen, so a
    // scaled desktop neither enlarges nor smooths the picture.
    const qreal ratio = devicePixelRatioF();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (stretch_) {
        if (picture().isNull()) {
            // Qt cannot make one image of the whole picture (rows too long for its images,
            // or no memory for one): the control says so instead of staying blank.
            painter.resetTransform();
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                             QString::fromStdString(
                                 kapturix::pictureTooLargeText(size_.width(), size_.height())));
            return;
        }
        painter.drawImage(
            QRect(0, 0, int(std::lround(width() * ratio)), int(std::lround(height() * ratio))),
            picture_);
    } else if (!picture_.isNull() || !render_) {
        painter.drawImage(QPoint(0, 0), picture_);
    } else {
        // The picture's pixels under the part to paint, a pixel more at each edge for the
        // rounding of a fractional scale.
        const QRect device = QRect(int(std::floor(event->rect().left() * ratio)) - 1,
                                   int(std::floor(event->rect().top() * ratio)) - 1,
                                   int(std::ceil(event->rect().width() * ratio)) + 2,
                                   int(std::ceil(event->rect().height() * ratio)) + 2)
                                 .intersected(QRect(QPoint(0, 0), size_));
        if (device.isEmpty())
            return;
        painter.drawImage(device.topLeft(), render_(device));
    }
    emit pictureDrawn();
}

void PreviewImage::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void PreviewImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        emit clicked();
}
