// Screenshots through the desktop portal (org.freedesktop.portal.Screenshot), without a dialog.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

class QDBusMessage;
class QEventLoop;

namespace kapturix::platform {

/// Asks the session's desktop portal for screenshots of the whole desktop. The portal answers
/// each request by a Response signal on a request object whose path follows from this
/// connection's name and a token of ours; the subscription is made before the call, so an early
/// answer is not missed.
class ScreenshotPortal : public QObject {
    Q_OBJECT

public:
    /// `answerTimeoutMs` bounds one screenshot, from the call to the answer.
    explicit ScreenshotPortal(QDBusConnection bus = QDBusConnection::sessionBus(),
                              int answerTimeoutMs = 5000);
    ~ScreenshotPortal() override;

    /// Takes one screenshot and returns the path of the picture file the portal wrote. Throws
    /// std::runtime_error when there is no portal, it refuses or cancels, or no answer comes in
    /// time; the next call asks afresh. Runs a local event loop (without user input) while it
    /// waits.
    QString take();

    /// Removes `path` when it is a file below a temporary folder (/tmp, /var/tmp, the user's
    /// temporary folder or runtime folder), where portals leave their pictures; anything else is
    /// the user's and stays. True when it was removed.
    static bool removeIfTemporary(const QString& path);

private slots:
    void onResponse(const QDBusMessage& message);

private:
    bool subscribe(const QString& requestPath);
    void unsubscribe(const QString& requestPath);
    QString requestPath(const QString& token) const;

    QDBusConnection bus_;
    int answerTimeoutMs_;
    QSet<QString> awaited_;         ///< request paths the running take() waits for
    QSet<QString> abandoned_;       ///< request paths given up on; their late pictures are removed
    QEventLoop* waiting_ = nullptr; ///< take()'s loop while it waits
    bool answered_ = false;
    uint response_ = 0;
    QString uri_;
};

} // namespace kapturix::platform
