// The clipboard service on Wayland: Qt's while the program has the keyboard, wl-copy otherwise.
#include "platform/wayland/WaylandClipboard.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace kapturix::platform {

namespace {

// wl-copy reads the whole picture, then serves it from a process of its own and returns; one
// that does not is given up.
constexpr int kCopyTimeoutMs = 10000;

} // namespace

WaylandClipboard::WaylandClipboard(QString copyProgram) : copyProgram_(std::move(copyProgram)) {
    // Installed on the application, the filter sees the events of all objects in its thread.
    qApp->installEventFilter(this);
    // step_ is a counter, not a time: each input, change and outside copy takes the next number,
    // so comparing two numbers tells which came later. A change of focus counts as a change, which
    // makes earlier input too old.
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
    // The filter only watches; every event goes on to its receiver.
    return false;
}

// Wayland ties setting the clipboard to an input event the client received, so focus alone is not
// enough. Focus gained at step 5 and a key at step 6 give true; focus moving to another window at
// step 7 gives false until the next input.
bool WaylandClipboard::inputSinceLastChange() const {
    return QGuiApplication::focusWindow() && lastInput_ > lastChange_;
}

void WaylandClipboard::setPicture(const Picture& picture) {
    if (inputSinceLastChange()) {
        clipboard_.setPicture(picture);
        return;
    }
    // Both take the same number but end differently: copying_ is cleared when this copy is over,
    // while copiedOutside_ stays after a success, so that picture() knows of it.
    copiedOutside_ = ++step_;
    copying_ = copiedOutside_;
    // The worker uses the picture after this call has returned, so it gets a copy of its own.
    copyWithoutFocus(std::make_shared<const Picture>(picture), copiedOutside_);
}

void WaylandClipboard::copyWithoutFocus(std::shared_ptr<const Picture> picture, uint64_t copy) {
    // The service may be destroyed while the PNG is made. The worker only carries this pointer; it
    // is tested in the queued call, which goes to qApp because that does not depend on this
    // object.
    QPointer<WaylandClipboard> self(this);
    QThreadPool::globalInstance()->start([self, picture = std::move(picture), copy]() mutable {
        QByteArray png = clipboardPngOf(*picture);
        QMetaObject::invokeMethod(
            qApp,
            [self, picture = std::move(picture), png = std::move(png), copy]() mutable {
                if (self)
                    self->handToCopyProgram(std::move(picture), std::move(png), copy);
            },
            Qt::QueuedConnection);
    });
}

void WaylandClipboard::handToCopyProgram(std::shared_ptr<const Picture> picture, QByteArray png,
                                         uint64_t copy) {
    if (copy != copiedOutside_)
        return; // a later copy has taken its place
    if (png.isEmpty()) {
        std::fprintf(stderr, "kapturix: the picture cannot be made a PNG for the clipboard\n");
        copyThroughToolkitAfterAll(*picture, copy);
        return;
    }
    auto* process = new QProcess(this);
    // wl-copy serves the picture from a process of its own that outlives this one: it gets no
    // pipe of ours for its output.
    process->setStandardOutputFile(QProcess::nullDevice());
    // A child of the process, so it goes when the process does.
    auto* timeout = new QTimer(process);
    timeout->setSingleShot(true);
    // Killing makes finished() report a crash exit, which leads to the toolkit like any other
    // failure.
    connect(timeout, &QTimer::timeout, process, [process] { process->kill(); });
    connect(process, &QProcess::started, process, [process, png = std::move(png), timeout] {
        process->write(png);
        // Tells the program that the picture is complete; otherwise it would go on waiting for
        // input until the timeout.
        process->closeWriteChannel();
        timeout->start(kCopyTimeoutMs);
    });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, picture, copy](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return; // the end is told by finished()
                // Told once, not at each copy.
                if (!toldMissingProgram_)
                    std::fprintf(stderr,
                                 "kapturix: %s cannot be started (%s; package wl-clipboard): a "
                                 "picture copied while no Kapturix window has the keyboard may "
                                 "not reach the clipboard\n",
                                 qPrintable(copyProgram_), qPrintable(process->errorString()));
                toldMissingProgram_ = true;
                // A process that failed to start sends no finished(), so it is cleaned up and the
                // copy settled here.
                process->deleteLater();
                copyThroughToolkitAfterAll(*picture, copy);
            });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, process, picture, copy](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status == QProcess::NormalExit && code == 0) {
                    finished(copy);
                    return;
                }
                std::fprintf(
                    stderr, "kapturix: %s did not take the picture: %s\n",
                    qPrintable(copyProgram_),
                    qPrintable(QString::fromLocal8Bit(process->readAllStandardError()).trimmed()));
                copyThroughToolkitAfterAll(*picture, copy);
            });
    // Started after all the connections are made, so that no signal is missed, not even an
    // immediate failure to start.
    process->start(copyProgram_, {QStringLiteral("--type"), QStringLiteral("image/png")});
}

void WaylandClipboard::copyThroughToolkitAfterAll(const Picture& picture, uint64_t copy) {
    // A copy that a later one has replaced is not written, or the older picture would win.
    if (copy == copiedOutside_) {
        // Cleared first, so that picture() asks the toolkit's clipboard again.
        copiedOutside_ = 0;
        clipboard_.setPicture(picture);
    }
    finished(copy);
}

void WaylandClipboard::finished(uint64_t copy) {
    // An older copy that ends leaves a newer one marked: with copies 7 and 9 under way, the end of
    // 7 keeps copying_ at 9.
    if (copy == copying_)
        copying_ = 0;
}

std::optional<Picture> WaylandClipboard::picture() {
    // The outside copy is newer than any change Qt has told of, so the toolkit might still give
    // the content before it. The next change of clipboard or focus raises lastChange_ and the
    // toolkit is asked again.
    if (copiedOutside_ > lastChange_)
        return std::nullopt;
    return clipboard_.picture();
}

} // namespace kapturix::platform
