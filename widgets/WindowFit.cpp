// Widths that let a small window's title and texts show whole in the window manager's frame.
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace kapturix {
namespace {

constexpr int kButtonGap = 6;    // between two buttons, and between a button and the title
constexpr int kLabelEnds = 8;    // kept free at a label's two ends
constexpr int kFrameButtons = 4; // the icon, minimise, maximise and close
constexpr int kTitleEnds = 2;    // the frame's border and the gaps at the title's two ends

} // namespace

int titleBarWidth(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int button = metrics.height() + kButtonGap;
    return metrics.horizontalAdvance(title) + (kFrameButtons + kTitleEnds) * button;
}

int lineWidth(const QString& text, const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(text) + kLabelEnds;
}

void widenFixedWindow(QWidget& window, int width) {
    const int grow = width - window.width();
    if (grow <= 0)
        return;
    const QPoint place = window.pos();
    window.setFixedSize(width, window.height());
    window.move(place.x() - grow / 2, place.y());
}

} // namespace kapturix
