// The preview's picture control: a picture shown pixel for pixel, or stretched to the control.
#include "dialog/PreviewImage.h"

#include <QMouseEvent>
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

void PreviewImage::setPicture(QSize size, std::function<QImage()> render) {
    picture_ = QImage();
    render_ = std::move(render);
    size_ = size;
    fitToPicture();
    update();
}

const QImage& PreviewImage::picture() const {
    if (render_) {
        picture_ = render_();
        render_ = nullptr;
    }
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

void PreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QImage& shown = picture();
    if (shown.isNull())
        return;
    // Drawn in device pixels: one unit of this transform is one pixel of the screen, so a
    // scaled desktop neither enlarges nor smooths the picture.
    const qreal ratio = devicePixelRatioF();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (stretch_)
        painter.drawImage(
            QRect(0, 0, int(std::lround(width() * ratio)), int(std::lround(height() * ratio))),
            shown);
    else
        painter.drawImage(QPoint(0, 0), shown);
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
