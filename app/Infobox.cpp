// The notification box's design, its two timers and ShowInfo.
#include "app/Infobox.h"

#include "widgets/Resources.h"
#include "widgets/WindowFit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr int kDesignInterval = 2000;
constexpr int kRaiseInterval = 200;

// The pairs must go first: replacing single "\r" before them would turn each "\r\n" into two line
// breaks.
QString labelText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace

using namespace kapturix;

TInfobox1::TInfobox1(QWidget* parent) : QWidget(parent) {
    form.setupUi(this);
    // A tool window with a close box and nothing else. It shows on top but never takes the
    // keyboard: the user goes on typing in the window they are working in.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowIcon(programIcon());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    setFixedSize(size());
    // Wide enough for the caption in the frame; the text keeps its margins to the edges.
    const QRect label = form.Label1->geometry();
    const int rightMargin = width() - label.right() - 1;
    widenFixedWindow(*this, titleBarWidth(windowTitle()));
    form.Label1->setFixedSize(width() - label.left() - rightMargin, label.height());

    Timer1.setObjectName("Timer1");
    Timer1.setInterval(kDesignInterval);
    Timer1.setTimerType(Qt::PreciseTimer); // the showing lasts the seconds asked for, not 5 % less
    Timer2.setObjectName("Timer2");
    Timer2.setInterval(kRaiseInterval);
    connect(&Timer1, &QTimer::timeout, this, &TInfobox1::Timer1Timer);
    connect(&Timer2, &QTimer::timeout, this, &TInfobox1::Timer2Timer);
}

TInfobox1::~TInfobox1() = default;

void TInfobox1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TInfobox1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TInfobox1::FormShow() {
    QCoreApplication::processEvents();
}

// Reached through closeEvent() both when the time is up and when the user closes the box. The flag
// must fall here: if it stayed true, the next ShowInfo() would only change the text of a hidden
// box.
void TInfobox1::FormClose() {
    InfoBoxShowing = false;
    Timer2.stop();
    Timer1.stop();
}

// Uses close() rather than hide() so that closeEvent() runs and stops both timers, which repeat
// until stopped.
void TInfobox1::Timer1Timer() {
    close();
}

void TInfobox1::Timer2Timer() {
    if (!InfoBoxShowing)
        return;
    raise(); // in front, without the keyboard
}

void TInfobox1::ShowInfo(const std::string& text, int seconds) {
    if (InfoBoxShowing) {
        form.Label1->setText(labelText(text));
        repaint();
    } else {
        InfoBoxShowing = true;
        Timer1.setInterval(seconds * 1000);
        form.Label1->setText(labelText(text));
        Timer1.start();
        Timer2.start();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
        show();
    }
    QCoreApplication::processEvents();
}
