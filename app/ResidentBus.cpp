// The session-bus service of the resident and the command line's calls to it.
#include "app/ResidentBus.h"

#include "app/Tray.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kapturix {
namespace {

// Carries the commands of a later start to the running resident over the session bus and serves
// them there. In the resident, publish offers the object and then the name; Capture and Quit first
// compare the caller's user id with their own, then hand over to the tray form. A request the tray
// turns down is answered with the kBusRefused error and a readable reason. In the commanding
// process, sendToResident makes the blocking call and turns the reply or error name into an exit
// status.
QString refusal(TTray1::PressOutcome outcome, int hotkey) {
    switch (outcome) {
    case TTray1::PressOutcome::Suspended:
        return QStringLiteral("Kapturix is paused (\" Anhalten\" is checked)");
    case TTray1::PressOutcome::Busy:
        return QStringLiteral("Kapturix is busy with a capture");
    case TTray1::PressOutcome::NoSuchKey:
        return QStringLiteral("the key function has no hotkey %1").arg(hotkey);
    case TTray1::PressOutcome::Started:
        break;
    }
    return {};
}

void say(const std::string& line) {
    std::fprintf(stderr, "kapturix: %s\n", line.c_str());
}

// Whether libdbus would find a session bus without starting one: an autolaunched bus would
// be empty, and would outlive the command.
bool sessionBusConfigured() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // With XDG_RUNTIME_DIR=/run/user/1000 this looks for /run/user/1000/bus, which must be a
    // socket; a plain file of that name does not count.
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

} // namespace

ResidentBus::ResidentBus(TTray1& tray) : tray_(tray) {}

ResidentBus::~ResidentBus() {
    // publish undoes its own half-done work, so only a full success leaves anything to withdraw.
    if (!published_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kBusPath);
    bus.unregisterService(kBusService);
}

bool ResidentBus::publish(std::string& problem) {
    // Asked before sessionBus(), whose first use already connects.
    if (!sessionBusConfigured()) {
        problem = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        problem = "cannot reach the session bus: " + bus.lastError().message().toStdString();
        return false;
    }
    // The object goes first, so that a client that sees the name finds it there. Exporting only
    // scriptable slots keeps QObject's own slots, such as deleteLater, off the bus.
    if (!bus.registerObject(kBusPath, this, QDBusConnection::ExportScriptableSlots)) {
        problem = "cannot offer " + std::string(kBusPath) + " on the session bus";
        return false;
    }
    // Without queueing, a taken name fails here at once; otherwise this process would wait in line
    // and could get the name later, unnoticed.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(kBusService, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // published_ stays false on this path, so the destructor would not take the object back.
        bus.unregisterObject(kBusPath);
        problem = std::string("the session bus name ") + kBusService +
                  " belongs to another program (a Kapturix on another display?)";
        return false;
    }
    published_ = true;
    return true;
}

// Asks the bus daemon for the user id behind the sender's bus name; a failed lookup counts as
// another user. It reads the current call's context, so it works only inside a slot called over
// the bus. On false the error is already sent and the slot must just return.
bool ResidentBus::callerIsSameUser() {
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == geteuid())
        return true;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("Kapturix serves only the user who runs it"));
    return false;
}

void ResidentBus::Capture(int hotkey) {
    if (!callerIsSameUser())
        return;
    // Checked before the tray's state, so 3 gets InvalidArgs even while the resident is paused or
    // busy.
    if (hotkey != 1 && hotkey != 2) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("the hotkey is 1 or 2"));
        return;
    }
    const TTray1::PressOutcome outcome = tray_.pressHotkey(hotkey);
    if (outcome != TTray1::PressOutcome::Started)
        sendErrorReply(kBusRefused, refusal(outcome, hotkey));
}

void ResidentBus::Quit() {
    if (!callerIsSameUser())
        return;
    // The question runs a modal loop: ask it from the event loop and answer afterwards.
    setDelayedReply(true);
    // message() and connection() are valid only while the call is being handled, so the later
    // answer needs copies.
    const QDBusMessage request = message();
    QDBusConnection bus = connection();
    QTimer::singleShot(0, &tray_, [this, request, bus]() mutable {
        if (!tray_.exitConfirmed()) {
            bus.send(request.createErrorReply(
                kBusRefused, QStringLiteral("the question to end Kapturix was answered No")));
            return;
        }
        bus.send(request.createReply());
        QCoreApplication::exit(0);
    });
}

int sendToResident(const CommandLine& line) {
    if (!sessionBusConfigured()) {
        say("no Kapturix resident can be reached: there is no session bus "
            "(DBUS_SESSION_BUS_ADDRESS is not set)");
        return kNoResident;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say("no Kapturix resident can be reached: cannot connect to the session bus: " +
            bus.lastError().message().toStdString());
        return kNoResident;
    }
    if (!bus.interface()->isServiceRegistered(kBusService)) {
        say("no Kapturix resident is running");
        return kNoResident;
    }
    const bool capture = line.action == CommandLine::Action::Capture;
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                       capture ? "Capture" : "Quit");
    if (capture)
        call << line.hotkey;
    // --quit waits for the answer to the resident's question, however long it takes.
    const QDBusMessage reply =
        bus.call(call, QDBus::Block, capture ? -1 : std::numeric_limits<int>::max());
    if (reply.type() == QDBusMessage::ReplyMessage)
        return kExitOk;
    const QString error = reply.errorName();
    if (error == QLatin1String(kBusRefused) ||
        error == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        say(reply.errorMessage().toStdString());
        return kResidentRefused;
    }
    // The resident can end between the look-up above and the call; that gives the same status as
    // not finding it.
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        say("no Kapturix resident is running");
        return kNoResident;
    }
    say("the resident did not answer: " + reply.errorMessage().toStdString());
    return kExitFailure;
}

} // namespace kapturix
