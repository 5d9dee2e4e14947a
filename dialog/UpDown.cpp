// The up-down control of the dialog's pages: two arrow buttons that step a position in a range.
#include "dialog/UpDown.h"

#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>
#include <cstdint>

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), down_(new QToolButton(this)), up_(new QToolButton(this)) {
    // The buttons refuse focus so that the arrow keys reach this control's keyPressEvent(); a
    // mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    for (QToolButton* button : {down_, up_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    down_->setArrowType(Qt::LeftArrow);
    up_->setArrowType(Qt::RightArrow);
    // Auto-repeat sends the button's `clicked` again and again while it is held, so each repeat is
    // a full step.
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
}

void UpDown::setMinimum(int minimum) {
    minimum_ = minimum;
    // The other limit is dragged along because std::clamp needs minimum <= maximum. From 0–100,
    // setMinimum(150) gives 150–150 and moves the position to 150.
    maximum_ = std::max(maximum_, minimum_);
    setPosition(position_);
}

void UpDown::setMaximum(int maximum) {
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum_);
    setPosition(position_);
}

void UpDown::setPosition(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
}

void UpDown::step(int direction) {
    // Computed wide so a large increment cannot overflow past a limit.
    const int64_t wanted = int64_t(position_) + int64_t(direction) * increment_;
    // At 95 with increment 10 and maximum 100 this lands on 100, not back on 95.
    position_ = int(std::clamp<int64_t>(wanted, minimum_, maximum_));
    emit clicked();
}

void UpDown::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        step(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        step(+1);
        break;
    default:
        // Other keys go to the base class, which leaves them for the parent widget.
        QWidget::keyPressEvent(event);
    }
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An odd width gives its spare pixel to the right button: 25 splits into 12 and 13.
    const int half = width() / 2;
    down_->setGeometry(0, 0, half, height());
    up_->setGeometry(half, 0, width() - half, height());
}
