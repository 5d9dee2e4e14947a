// The resident on the session bus: --capture and --quit of a later start reach it here.
#pragma once

#include "app/CommandLine.h"

#include <QDBusContext>
#include <QObject>

#include <string>

class TTray1;

namespace kapturix {

/// The resident's name, object and interface on the session bus.
inline constexpr const char* kBusService = "org.kapturix.Kapturix";
inline constexpr const char* kBusPath = "/org/kapturix/Kapturix";
inline constexpr const char* kBusInterface = "org.kapturix.Kapturix";
/// The error a refused request answers with; its message says why.
inline constexpr const char* kBusRefused = "org.kapturix.Kapturix.Error.Refused";

/// Offers the resident's Capture and Quit on the session bus. Only callers of the user who
/// runs the resident are served; any other caller gets AccessDenied.
class ResidentBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kapturix.Kapturix")
public:
    explicit ResidentBus(TTray1& tray);
    ~ResidentBus() override;

    /// Takes the name on the session bus; false with `problem` set when there is no bus or
    /// the name is another program's (a resident of another display on the same bus).
    bool publish(std::string& problem);

public slots:
    /// A press of hotkey `hotkey` (1: the key alone, 2: with Alt); answers at once, before
    /// the cycle starts, with the Refused error when the resident does not capture.
    Q_SCRIPTABLE void Capture(int hotkey);
    /// The icon menu's " Beenden", its question included; answers once it is decided,
    /// with the Refused error when the question was answered No.
    Q_SCRIPTABLE void Quit();

private:
    bool callerIsSameUser();

    TTray1& tray_;
    bool published_ = false;
};

/// The command line's side: sends a Capture or Quit `line` to the running resident and
/// returns the exit status (kExitOk, kNoResident, kResidentRefused, kExitFailure), having
/// said on standard error what went wrong. Needs a QCoreApplication, no display.
int sendToResident(const CommandLine& line);

} // namespace kapturix
