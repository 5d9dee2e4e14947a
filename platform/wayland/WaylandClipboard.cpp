// The clipboard service on Wayland: Qt's while the program has the keyboard, wl-copy otherwise.
#include "platform/wayland/WaylandClipboard.h"

#include "picture/PictureImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QWindow>

#include <cstdio>

namespace kapturix::platform {

namespace {

// wl-copy reads the whole picture, then serves it from a process of its own and returns.
constexpr int kCopyTimeoutMs = 10000;

} // namespace

WaylandClipboard::WaylandClipboard(QString copyProgram) : copyProgram_(std::move(copyProgram)) {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { lastChange_ = ++step_; });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { lastChange_ = ++step_; });
}

bool WaylandClipboard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // Each reaches the window and then its widgets: counted once, at the window.
        if (watched->isWindowType())
            lastInput_ = ++step_;
        break;
    default:
        break;
    }
    return false;
}

bool WaylandClipboard::inputSinceLastChange() const {
    return QGuiApplication::focusWindow() && lastInput_ > lastChange_;
}

QByteArray WaylandClipboard::pngOf(const Picture& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(90); // Qt's PNG quality: little compression, quickly made
    if (!writer.write(toQImage(picture)))
        return {};
    return png;
}

bool WaylandClipboard::copyWithoutFocus(const Picture& picture) {
    const QByteArray png = pngOf(picture);
    if (png.isEmpty()) {
        std::fprintf(stderr, "kapturix: the picture cannot be made a PNG for the clipboard\n");
        return false;
    }
    QProcess copy;
    // wl-copy serves the picture from a process of its own that outlives this call: it gets no
    // pipe of ours for its output.
    copy.setStandardOutputFile(QProcess::nullDevice());
    copy.start(copyProgram_, {QStringLiteral("--type"), QStringLiteral("image/png")});
    if (!copy.waitForStarted(kCopyTimeoutMs)) {
        if (!toldMissingProgram_)
            std::fprintf(stderr,
                         "kapturix: %s cannot be started (%s; package wl-clipboard): a picture "
                         "copied while no Kapturix window has the keyboard may not reach the "
                         "clipboard\n",
                         qPrintable(copyProgram_), qPrintable(copy.errorString()));
        toldMissingProgram_ = true;
        return false;
    }
    copy.write(png);
    copy.closeWriteChannel();
    if (!copy.waitForFinished(kCopyTimeoutMs) || copy.exitStatus() != QProcess::NormalExit ||
        copy.exitCode() != 0) {
        std::fprintf(stderr, "kapturix: %s did not take the picture: %s\n",
                     qPrintable(copyProgram_),
                     qPrintable(QString::fromLocal8Bit(copy.readAllStandardError()).trimmed()));
        copy.kill();
        copy.waitForFinished();
        return false;
    }
    return true;
}

void WaylandClipboard::setPicture(const Picture& picture) {
    if (!inputSinceLastChange() && copyWithoutFocus(picture)) {
        copiedOutside_ = ++step_;
        return;
    }
    clipboard_.setPicture(picture);
}

std::optional<Picture> WaylandClipboard::picture() {
    if (copiedOutside_ > lastChange_)
        return std::nullopt;
    return clipboard_.picture();
}

} // namespace kapturix::platform
