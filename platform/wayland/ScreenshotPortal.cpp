// Screenshots through the desktop portal (org.freedesktop.portal.Screenshot), without a dialog.
#include "platform/wayland/ScreenshotPortal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <stdexcept>

namespace kapturix::platform {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(("screenshot portal: " + what).toStdString());
}

// Called only for answers other than 0, which means success. An answer of 2 gives "the desktop
// refused the screenshot (answer 2)".
QString responseText(uint response) {
    return response == 1
               ? QStringLiteral("the screenshot was cancelled")
               : QStringLiteral("the desktop refused the screenshot (answer %1)").arg(response);
}

bool isBelow(const QString& canonicalFolder, const QString& root) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // A root that does not exist has an empty canonical path. "/" is turned down because every
    // folder lies below it, which would make any file count as temporary.
    if (canonicalRoot.isEmpty() || canonicalRoot == "/")
        return false;
    // The added '/' keeps whole names apart: "/tmp/shots" is below "/tmp", "/tmpfiles" is not.
    return canonicalFolder == canonicalRoot || canonicalFolder.startsWith(canonicalRoot + '/');
}

} // namespace

ScreenshotPortal::ScreenshotPortal(QDBusConnection bus, int answerTimeoutMs)
    : bus_(std::move(bus)), answerTimeoutMs_(answerTimeoutMs) {}

// Outside a running take() only the given-up requests still have subscriptions; take() drops those
// of answered requests itself.
ScreenshotPortal::~ScreenshotPortal() {
    for (const QString& path : std::as_const(abandoned_))
        unsubscribe(path);
}

// With the unique name ":1.42" and the token "kapturix_977_1" the path is
// "/org/freedesktop/portal/desktop/request/1_42/kapturix_977_1".
QString ScreenshotPortal::requestPath(const QString& token) const {
    // The frontend names request objects after the caller's unique name without its ':' and
    // with '_' for each '.'.
    QString sender = bus_.baseService();
    sender.remove(0, 1).replace('.', '_');
    return kPortalPath + "/request/" + sender + '/' + token;
}

bool ScreenshotPortal::subscribe(const QString& path) {
    // Any sender: the frontend may be started by this very call and own the name only then.
    return bus_.connect(QString(), path, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(QDBusMessage)));
}

// The arguments must equal those in subscribe(), or the connection is not found and stays.
void ScreenshotPortal::unsubscribe(const QString& path) {
    bus_.disconnect(QString(), path, kRequestInterface, QStringLiteral("Response"), this,
                    SLOT(onResponse(QDBusMessage)));
}

QString ScreenshotPortal::take() {
    if (!bus_.isConnected())
        fail(QStringLiteral("no session bus"));
    // Tokens are never used twice by a process: the wlr backend keeps each request's object,
    // and a second request at the same path fails there.
    static std::atomic<quint64> requestCount{0};
    const QString token = QStringLiteral("kapturix_%1_%2")
                              .arg(QCoreApplication::applicationPid())
                              .arg(++requestCount);
    const QString expected = requestPath(token);
    if (!subscribe(expected))
        fail(QStringLiteral("cannot watch the answer: ") + bus_.lastError().message());
    // Set before the call goes out: onResponse() accepts an answer only for a path in awaited_ and
    // only while answered_ is false.
    awaited_ = {expected};
    answered_ = false;
    uri_.clear();

    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kScreenshotInterface, QStringLiteral("Screenshot"));
    call << QString() // no parent window
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false},
                        {QStringLiteral("modal"), false}};
    // The watcher is declared after the loop and the failure text, so it is destroyed before them
    // and its handler cannot run on dead locals.
    QEventLoop loop;
    QString failure;
    QDBusPendingCallWatcher watcher(bus_.asyncCall(call, answerTimeoutMs_));
    // A successful return does not end the wait: it only names the request, and the picture comes
    // with the Response signal. Only an error quits the loop.
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            failure = reply.error().message();
            loop.quit();
            return;
        }
        // Frontends older than the handle_token convention name the request themselves.
        const QString actual = reply.value().path();
        if (actual != expected && !awaited_.contains(actual)) {
            subscribe(actual);
            awaited_.insert(actual);
        }
    });
    // The timeout given to asyncCall() covers just the method's return; this timer also covers the
    // wait for the signal.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(answerTimeoutMs_);
    // The answer may have come while the call was sent: then there is nothing to wait for.
    if (!answered_) {
        // Set only while the loop runs, so onResponse() never quits a loop that is gone.
        waiting_ = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waiting_ = nullptr;
    }

    // Emptied in one step, so a signal that comes later is not taken for an answer to this
    // request.
    const QSet<QString> requests = std::exchange(awaited_, {});
    // The subscriptions are kept here on purpose: without them onResponse() would not hear of the
    // late picture.
    if (!answered_) {
        // A late answer still writes a picture; it is removed when it comes.
        for (const QString& path : requests)
            abandoned_.insert(path);
        fail(failure.isEmpty() ? QStringLiteral("no answer within %1 ms").arg(answerTimeoutMs_)
                               : QStringLiteral("the call failed: ") + failure);
    }
    for (const QString& path : requests)
        unsubscribe(path);
    if (response_ != 0)
        fail(responseText(response_));
    const QUrl url(uri_);
    // An answer without a uri ends here too, as an empty URL is no local file.
    if (!url.isLocalFile())
        fail(QStringLiteral("the picture is not a local file: ") + uri_);
    return url.toLocalFile();
}

void ScreenshotPortal::onResponse(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const uint response = arguments.at(0).toUInt();
    // The map travels inside a variant and may arrive as a QDBusArgument still to be unpacked,
    // which qdbus_cast does.
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
    const QString uri = results.value(QStringLiteral("uri")).toString();
    // Looks the path up and forgets it in one step, so a late answer is handled once.
    if (abandoned_.remove(message.path())) {
        unsubscribe(message.path());
        if (response == 0 && QUrl(uri).isLocalFile())
            removeIfTemporary(QUrl(uri).toLocalFile());
        return;
    }
    // The first answer counts; a repeated one, or one for an unknown path, changes nothing.
    if (!awaited_.contains(message.path()) || answered_)
        return;
    answered_ = true;
    response_ = response;
    uri_ = uri;
    // Null when the answer came before the loop started; take() then sees answered_ and does not
    // wait.
    if (waiting_)
        waiting_->quit();
}

bool ScreenshotPortal::removeIfTemporary(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile() || file.isSymLink())
        return false;
    // The folder is judged with its links resolved: "/tmp/link/a.png", where link leads to a
    // folder in the user's home, counts as lying in the home and stays.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QStringList roots{QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QDir::tempPath(),
                            qEnvironmentVariable("XDG_RUNTIME_DIR")};
    // An unset XDG_RUNTIME_DIR gives an empty root, which is passed over.
    for (const QString& root : roots)
        if (!root.isEmpty() && isBelow(folder, root))
            return QFile::remove(file.absoluteFilePath());
    return false;
}

} // namespace kapturix::platform
