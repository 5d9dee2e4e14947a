// Global hotkeys as shortcuts of the desktop portal's GlobalShortcuts session.
#include "platform/wayland/PortalHotkeys.h"

#include "hotkeys/VirtualKeys.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMetaObject>

#include <X11/Xlib.h>

#include <atomic>

namespace {

/// One entry of the portal's shortcut lists, a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// The order of writing forms the D-Bus signature (sa{sv}), so the id goes before the properties,
// and operator>> has to read them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// Stands outside the namespaces because the macro specialises a Qt template at global scope. It
// lets a PortalShortcut travel in a QVariant, as the arguments of BindShortcuts do.
Q_DECLARE_METATYPE(PortalShortcut)

namespace kapturix::platform {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// QtDBus can marshal a custom type only once it is registered, and the list needs its own
// registration besides its element. The static initialiser runs once per process, however many
// PortalHotkeys are made.
void registerShortcutTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)registered;
}

QString nextToken() {
    // Never twice in a process: a backend may keep the objects of earlier requests.
    static std::atomic<quint64> count{0};
    // The token becomes the last element of an object path, where only letters, digits and
    // underscores are allowed. In process 4242 the first one is "kapturix_4242_1".
    return QStringLiteral("kapturix_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

} // namespace

QString shortcutTrigger(unsigned modifiers, int32_t virtualKey) {
    // A virtual key can have several keysyms, but a trigger names one key, so the first in the
    // list is used.
    const std::vector<uint32_t> keysyms = keysymsForVirtualKey(virtualKey);
    if (keysyms.empty())
        return {};
    // Null for a keysym without a name, which ends as an empty trigger like an unknown key. The
    // returned string belongs to Xlib and must not be freed.
    const char* name = XKeysymToString(keysyms.front());
    if (!name)
        return {};
    QString trigger;
    if (modifiers & HotkeyControl)
        trigger += QStringLiteral("CTRL+");
    if (modifiers & HotkeyAlt)
        trigger += QStringLiteral("ALT+");
    return trigger + QString::fromLatin1(name);
}

// The underscore keeps both signs apart: -7 gives "hotkey7" and 7 gives "hotkey_7". Widening to 64
// bits before the negation keeps the smallest int32_t from overflowing.
QString shortcutIdOf(int32_t id) {
    return id < 0 ? QStringLiteral("hotkey%1").arg(-qint64(id))
                  : QStringLiteral("hotkey_%1").arg(id);
}

PortalHotkeys::PortalHotkeys(Options options) : options_(std::move(options)) {
    registerShortcutTypes();
    bindTimer_.setSingleShot(true);
    // With a zero interval the timer fires on the next turn of the event loop, and starting it
    // again while it is pending only restarts it. Ten registrations in a row therefore lead to one
    // advance().
    bindTimer_.setInterval(0);
    connect(&bindTimer_, &QTimer::timeout, this, [this] { advance(); });

    // From the frontend only (the bus tracks who owns its name, also when it starts later).
    options_.bus.connect(kPortalService, kPortalPath, kShortcutsInterface,
                         QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    // A frontend that ends takes its sessions along.
    portalWatcher_ = new QDBusServiceWatcher(kPortalService, options_.bus,
                                             QDBusServiceWatcher::WatchForUnregistration, this);
    connect(portalWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { loseSession(); });
}

PortalHotkeys::~PortalHotkeys() {
    dropAwaited(creationRequest_);
    dropAwaited(bindingRequest_);
    if (!sessionPath_.isEmpty()) {
        options_.bus.disconnect(kPortalService, sessionPath_, kSessionInterface,
                                QStringLiteral("Closed"), this,
                                SLOT(onSessionClosed(QDBusMessage)));
        // NoBlock sends the call without waiting for a reply, so a slow or hung portal cannot hold
        // up the destruction.
        options_.bus.call(QDBusMessage::createMethodCall(kPortalService, sessionPath_,
                                                         kSessionInterface,
                                                         QStringLiteral("Close")),
                          QDBus::NoBlock);
    }
    options_.bus.disconnect(kPortalService, kPortalPath, kShortcutsInterface,
                            QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
}

bool PortalHotkeys::isAvailable(const QDBusConnection& bus, int timeoutMs) {
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kShortcutsInterface << QStringLiteral("version");
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, timeoutMs);
    // An error, a timeout and a bus without the portal all arrive as something other than a reply
    // message and count as unavailable.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps the value in a D-Bus variant, so it has to be unpacked twice before the
    // number can be read.
    return qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant().toUInt() >= 1;
}

bool PortalHotkeys::registerHotkey(int32_t id, unsigned modifiers, int32_t virtualKey) {
    const QString trigger = shortcutTrigger(modifiers, virtualKey);
    if (trigger.isEmpty()) {
        // A key without a trigger also gives up what the id held before; otherwise the old
        // combination would go on firing under this id.
        unregisterHotkey(id);
        return false;
    }
    auto it = registrations_.find(id);
    // Registering the same combination again sends nothing, which spares the user another possible
    // question from the desktop.
    if (it != registrations_.end() && it->second.trigger == trigger)
        return true;
    registrations_[id] = {modifiers, virtualKey, trigger};
    scheduleBinding();
    return true;
}

void PortalHotkeys::unregisterHotkey(int32_t id) {
    // An unknown id erases nothing and so causes no new binding.
    if (registrations_.erase(id))
        scheduleBinding();
}

void PortalHotkeys::setPressHandler(PressHandler handler) {
    handler_ = std::move(handler);
}

int32_t PortalHotkeys::virtualKeyOfPress(uint32_t, uint32_t nativeKey) {
    return virtualKeyForKeysym(nativeKey);
}

// A change passes through two waiting stages: changed_ is set until the list is sent, then
// bindingRequest_ is filled until the answer. Both must be over before bound_ describes the
// current set.
bool PortalHotkeys::isBound(int32_t id) const {
    return !changed_ && bindingRequest_.isEmpty() && bound_.count(id) && registrations_.count(id);
}

void PortalHotkeys::scheduleBinding() {
    // The flag outlives the timer: if advance() finds a session or a binding still pending, it
    // leaves the flag set, and onResponse() calls advance() again after the answer.
    changed_ = true;
    bindTimer_.start();
}

// Moves one step towards the current set being bound: a session first, then one binding
// at a time.
void PortalHotkeys::advance() {
    if (!changed_)
        return;
    switch (session_) {
    case Session::Absent:
        createSession();
        break;
    case Session::Creating:
        break; // its answer comes back here
    case Session::Ready:
        if (bindingRequest_.isEmpty())
            bindShortcuts();
        break;
    }
}

QString PortalHotkeys::objectPath(const QString& kind, const QString& token) const {
    // The frontend names its objects after the caller's unique name without its ':' and with
    // '_' for each '.'.
    QString sender = options_.bus.baseService();
    // The unique name ":1.42" becomes "1_42", so a request path reads
    // "/org/freedesktop/portal/desktop/request/1_42/" followed by the token.
    sender.remove(0, 1).replace('.', '_');
    return kPortalPath + '/' + kind + '/' + sender + '/' + token;
}

// `awaitedPath` is creationRequest_ or bindingRequest_, passed by reference. While it is filled,
// that request counts as pending, so each way of ending a request has to empty it.
bool PortalHotkeys::request(const QString& method, const QList<QVariant>& arguments,
                            QVariantMap options, QString& awaitedPath) {
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    awaitedPath = objectPath(QStringLiteral("request"), token);
    // Subscribed before the call, so that an early answer is not missed.
    if (!options_.bus.connect(QString(), awaitedPath, kRequestInterface, QStringLiteral("Response"),
                              this, SLOT(onResponse(QDBusMessage)))) {
        qWarning("global shortcuts portal: cannot watch the answer to %s: %s", qPrintable(method),
                 qPrintable(options_.bus.lastError().message()));
        awaitedPath.clear();
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, method);
    // setArguments() replaces the whole argument list, so the options are appended after it. They
    // come last in the portal's methods.
    call.setArguments(arguments);
    call << options;
    // Being a child of this object, the watcher dies with it, and its handler cannot run on a
    // destroyed PortalHotkeys.
    auto* watcher = new QDBusPendingCallWatcher(options_.bus.asyncCall(call), this);
    // A copy, because the member may be emptied or hold a newer request's path by the time the
    // reply comes.
    const QString expected = awaitedPath;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, expected, method] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        // Finds the member this call was made for. If neither holds the expected path, the
        // reference falls on bindingRequest_ and the comparison below fails. That also covers a
        // Response signal handled before the method's own reply.
        QString& awaited = creationRequest_ == expected ? creationRequest_ : bindingRequest_;
        if (awaited != expected)
            return; // given up on meanwhile
        if (reply.isError()) {
            qWarning("global shortcuts portal: %s failed: %s", qPrintable(method),
                     qPrintable(reply.error().message()));
            const bool creating = &awaited == &creationRequest_;
            dropAwaited(awaited);
            // Back to Absent, so that the next change starts with CreateSession again instead of
            // waiting in Creating for an answer that will not come.
            if (creating)
                session_ = Session::Absent;
            bound_.clear();
            emit bindingAnswered(false);
            return;
        }
        // Frontends older than the handle_token convention name the request themselves.
        const QString actual = reply.value().path();
        if (actual != expected) {
            // Has to come before the assignment: dropAwaited() unsubscribes from the path the
            // string still holds and then empties it.
            dropAwaited(awaited);
            awaited = actual;
            options_.bus.connect(QString(), actual, kRequestInterface, QStringLiteral("Response"),
                                 this, SLOT(onResponse(QDBusMessage)));
        }
    });
    return true;
}

// Unsubscribes and marks the request as no longer pending in one step, so a late answer matches
// nothing in onResponse(). Callers may pass an empty path, which does nothing.
void PortalHotkeys::dropAwaited(QString& path) {
    if (path.isEmpty())
        return;
    options_.bus.disconnect(QString(), path, kRequestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(QDBusMessage)));
    path.clear();
}

void PortalHotkeys::createSession() {
    // Set before the request goes out, so that further changes find Creating in advance() and do
    // not open a second session.
    session_ = Session::Creating;
    // This token names the session object; request() adds a separate one for the request object
    // that carries the answer.
    const QVariantMap options{{QStringLiteral("session_handle_token"), nextToken()}};
    if (!request(QStringLiteral("CreateSession"), {}, options, creationRequest_)) {
        session_ = Session::Absent;
        emit bindingAnswered(false);
    }
}

QString PortalHotkeys::descriptionOf(int32_t id, const Registration& registration) const {
    auto it = options_.descriptions.find(id);
    return it != options_.descriptions.end() ? it->second : registration.trigger;
}

void PortalHotkeys::bindShortcuts() {
    QList<PortalShortcut> shortcuts;
    for (const auto& [id, registration] : registrations_)
        shortcuts.push_back({shortcutIdOf(id),
                             {{QStringLiteral("description"), descriptionOf(id, registration)},
                              {QStringLiteral("preferred_trigger"), registration.trigger}}});
    // Cleared when the list is sent, not when it is answered: a change made while the portal is
    // deciding sets it again and is not lost.
    changed_ = false;
    // The wrapper gives the argument the D-Bus type of an object path; a bare QString would be
    // sent as a string and not fit the method's signature.
    const QList<QVariant> arguments{QVariant::fromValue(QDBusObjectPath(sessionPath_)),
                                    QVariant::fromValue(shortcuts), QString()};
    if (!request(QStringLiteral("BindShortcuts"), arguments, {}, bindingRequest_)) {
        changed_ = true;
        emit bindingAnswered(false);
    }
}

void PortalHotkeys::onResponse(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    // Zero means success; any other value means the request was cancelled or ended without a
    // result.
    const uint response = arguments.at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
    // Both kinds of request answer through this one slot, and the path of the sending object tells
    // them apart. An answer to a request already dropped matches neither branch.
    if (!creationRequest_.isEmpty() && message.path() == creationRequest_) {
        dropAwaited(creationRequest_);
        const QString path = results.value(QStringLiteral("session_handle")).toString();
        if (response != 0 || path.isEmpty()) {
            qWarning("global shortcuts portal: no session (answer %u)", response);
            session_ = Session::Absent;
            emit bindingAnswered(false);
            return; // the next change tries again
        }
        session_ = Session::Ready;
        sessionPath_ = path;
        options_.bus.connect(kPortalService, sessionPath_, kSessionInterface,
                             QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
        // changed_ is still set from the registration that called for the session, so this goes
        // straight on to bindShortcuts().
        advance();
    } else if (!bindingRequest_.isEmpty() && message.path() == bindingRequest_) {
        dropAwaited(bindingRequest_);
        // Each answer replaces the previous one completely, so after a refusal no id counts as
        // bound.
        bound_.clear();
        if (response == 0) {
            const auto shortcuts =
                qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
            // Only ids that are still registered are taken over; a shortcut removed while the
            // answer was pending is passed by.
            for (const auto& [id, registration] : registrations_)
                for (const PortalShortcut& shortcut : shortcuts)
                    if (shortcut.id == shortcutIdOf(id))
                        bound_.insert(id);
        } else {
            qWarning("global shortcuts portal: the shortcuts were not bound (answer %u)", response);
        }
        // If the set changed in the meantime, this answer concerns an outdated list: it is not
        // announced, and the newer set is bound instead.
        if (changed_)
            advance();
        else
            emit bindingAnswered(response == 0);
    }
}

void PortalHotkeys::onActivated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || sessionPath_.isEmpty())
        return;
    // Activated comes from the portal's common object, not from the session's own, so the session
    // is recognised by the first argument.
    if (qdbus_cast<QDBusObjectPath>(arguments.at(0)).path() != sessionPath_)
        return;
    const QString shortcut = arguments.at(1).toString();
    for (const auto& [id, registration] : registrations_) {
        if (shortcutIdOf(id) != shortcut)
            continue;
        // The cycle runs modal loops; start it from the event loop, not from inside the
        // delivery of a bus message.
        const int32_t pressed = id;
        QMetaObject::invokeMethod(
            this,
            [this, pressed] {
                // Checked again on delivery, because the hotkey may have been unregistered or the
                // handler emptied while the call was queued.
                if (handler_ && registrations_.count(pressed))
                    handler_(pressed);
            },
            Qt::QueuedConnection);
        return;
    }
}

void PortalHotkeys::onSessionClosed(const QDBusMessage& message) {
    // A Closed signal for an earlier session must not tear down the present one.
    if (message.path() == sessionPath_)
        loseSession();
}

void PortalHotkeys::loseSession() {
    // Without a session there is nothing to undo, for instance when the portal's service ends
    // before the first registration.
    if (session_ == Session::Absent)
        return;
    dropAwaited(creationRequest_);
    dropAwaited(bindingRequest_);
    if (!sessionPath_.isEmpty())
        options_.bus.disconnect(kPortalService, sessionPath_, kSessionInterface,
                                QStringLiteral("Closed"), this,
                                SLOT(onSessionClosed(QDBusMessage)));
    // Emptied only after the disconnect above, which needs the old path. From here on,
    // onActivated() ignores presses until a new session is ready.
    sessionPath_.clear();
    // Must be Absent before advance() runs for the rescheduled set, since only that state leads to
    // createSession().
    session_ = Session::Absent;
    bound_.clear();
    // A new session holds the set again (the bus starts the portal anew for it).
    if (!registrations_.empty())
        scheduleBinding();
}

} // namespace kapturix::platform
