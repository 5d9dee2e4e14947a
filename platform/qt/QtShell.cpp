// The shell service on a Linux desktop: xdg-open.
#include "platform/qt/QtShell.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace kapturix::platform {

namespace {

/// How long xdg-open may take to report a missing handler (it does in about 0.2 s, more on
/// a busy machine); a handler it still waits for after that has been started.
constexpr int kVerdictMs = 5000;

} // namespace

bool QtShell::open(const std::string& target) {
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Argument list, no shell: nothing in the target is interpreted.
    process->start("xdg-open", {QString::fromStdString(target)});
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    QEventLoop wait;
    QTimer verdict;
    verdict.setSingleShot(true);
    QObject::connect(&verdict, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(process, &QProcess::finished, &wait, &QEventLoop::quit);
    verdict.start(kVerdictMs);
    if (process->state() != QProcess::NotRunning)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() != QProcess::NotRunning) {
        // The associated program runs in xdg-open's foreground: leave it be, tidy up later.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return opened;
}

} // namespace kapturix::platform
