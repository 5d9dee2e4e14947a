// The hotkey service on Wayland: shortcuts of the desktop portal
// (org.freedesktop.portal.GlobalShortcuts).
#pragma once

#include "platform/Hotkeys.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <set>

class QDBusMessage;
class QDBusServiceWatcher;

namespace kapturix::platform {

/// The trigger of a combination in the desktop's shortcut syntax: the modifiers CTRL and ALT,
/// then the key's keysym name, joined by '+' ("Print", "ALT+Print", "CTRL+ALT+F12",
/// "CTRL+KP_5", "CTRL+q"). Empty for a virtual-key code that names no key.
QString shortcutTrigger(unsigned modifiers, int32_t virtualKey);

/// The shortcut identifier under which a registration's id is bound ("hotkey1" for -1,
/// "hotkey2" for -2, "hotkey_7" for 7).
QString shortcutIdOf(int32_t id);

/// Where PortalHotkeys asks, and what the desktop's shortcut settings show.
struct PortalHotkeysOptions {
    QDBusConnection bus = QDBusConnection::sessionBus();
    /// The description of each registration's shortcut; an id without one is described by
    /// its trigger.
    std::map<int32_t, QString> descriptions;
};

/// Global shortcuts through the desktop portal: one portal session for the object's life,
/// holding one shortcut per registration with its combination as the preferred trigger.
///
/// The portal binds a whole list at a time, and the desktop may ask the user before it
/// answers (a dialog that stays open as long as the user likes), so registrations are
/// collected and the current set is bound once the event loop runs again, as often as it
/// changes; a change while a binding is pending binds again after its answer. registerHotkey
/// is therefore true when the combination has a trigger and goes to the portal, not when the
/// desktop has accepted it: that shows in isBound() later, and a refused shortcut simply never
/// fires. Activated signals of the session's shortcuts reach the press handler, queued, with
/// the id of the registration. When the portal's service goes away or closes the session, a
/// new session is made and the set bound again.
class PortalHotkeys : public QObject, public Hotkeys {
    Q_OBJECT

public:
    using Options = PortalHotkeysOptions;

    /// Needs a running QCoreApplication. Asks the portal nothing before the first registration.
    explicit PortalHotkeys(Options options = {});
    ~PortalHotkeys() override;

    /// Whether the bus has a desktop portal that offers global shortcuts (reads the version of
    /// its GlobalShortcuts interface; starts the portal when the bus can). Waits at most
    /// `timeoutMs` for the answer.
    static bool isAvailable(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            int timeoutMs = 5000);

    bool registerHotkey(int32_t id, unsigned modifiers, int32_t virtualKey) override;
    void unregisterHotkey(int32_t id) override;
    void setPressHandler(PressHandler handler) override;
    /// On Wayland the toolkit reports the xkb keysym as the native key.
    int32_t virtualKeyOfPress(uint32_t nativeScanCode, uint32_t nativeKey) override;

    /// True when the portal's last answer to a binding listed the registration `id` and no
    /// change is waiting to be bound.
    bool isBound(int32_t id) const;
    /// The portal's session object; empty while there is none.
    QString sessionPath() const { return sessionPath_; }

signals:
    /// The portal answered a binding of the current set (`accepted`: it bound them).
    void bindingAnswered(bool accepted);

private slots:
    void onResponse(const QDBusMessage& message);
    void onActivated(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    enum class Session { Absent, Creating, Ready };
    struct Registration {
        unsigned modifiers;
        int32_t virtualKey;
        QString trigger;
    };

    void scheduleBinding();
    void advance();
    void createSession();
    void bindShortcuts();
    /// Sends a portal request with `options`, its answer awaited at the request path of
    /// the handle_token put into them; false when the call cannot be made.
    bool request(const QString& method, const QList<QVariant>& arguments, QVariantMap options,
                 QString& awaitedPath);
    void dropAwaited(QString& path);
    void loseSession();
    QString objectPath(const QString& kind, const QString& token) const;
    QString descriptionOf(int32_t id, const Registration& registration) const;

    Options options_;
    std::map<int32_t, Registration> registrations_;
    PressHandler handler_;
    Session session_ = Session::Absent;
    QString sessionPath_;
    QString creationRequest_; ///< request path of the pending CreateSession
    QString bindingRequest_;  ///< request path of the pending BindShortcuts
    bool changed_ = false;    ///< the set changed since the last binding was sent
    std::set<int32_t> bound_; ///< ids the last answered binding holds
    QTimer bindTimer_;        ///< collects the changes of one turn of the event loop
    QDBusServiceWatcher* portalWatcher_ = nullptr;
};

} // namespace kapturix::platform
