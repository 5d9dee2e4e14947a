// The resident form: the invisible main form with the notification icon and the cycle driver.
#pragma once

#include "app/SingleInstance.h"
#include "hotkeys/HotkeyRules.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TMain1;

namespace kapturix {
class ResidentHost;
}

/// The program's resident: it has no window of its own, only the notification icon with its
/// menu, and it answers hotkey presses and the icon's open command with a capture cycle.
/// One instance lives from start-up to the end of the program; the program entry owns it and
/// the host that its dialogs and notices go through.
class TTray1 : public QObject {
    Q_OBJECT
public:
    /// Start-up: loads the settings, fills the run-time texts, registers the hotkeys, shows
    /// the icon and makes the resident ready. `instance` is the single-instance lock the
    /// program entry took first; the resident holds it until its shutdown. `host` (which
    /// outlives the resident) is what the cycles' dialogs are given; its notification box shows
    /// the resident's notices.
    TTray1(std::unique_ptr<kapturix::SingleInstance> instance, kapturix::ResidentHost& host,
           QObject* parent = nullptr);
    /// Shutdown: unregisters both hotkeys, releases the lock, pauses 100 ms.
    ~TTray1() override;

    /// Sets the icon's tooltip, cut to what the icon can show.
    void setTooltip(const std::string& text);
    /// Arms the hotkeys (ArmHotkeys), names the key in the tooltip and tells once about keys
    /// that another program holds.
    void armHotkeys();

    // Handlers of the form and its menu.
    void Open1Click();
    /// Shows the About box modally and destroys it when it closes; needs no resident, so
    /// the capture dialog calls it as well.
    static void About1Click();
    void Suspend1Click();
    void NoDialog1Click();
    void Exit1Click();
    /// What the form does with a hotkey message carrying `id`.
    void WndProc(int32_t id);

    /// What became of a press asked for from outside the keyboard.
    enum class PressOutcome {
        Started,   ///< the cycle starts as soon as the caller has returned to the event loop
        Suspended, ///< " Anhalten" is checked
        Busy,      ///< a cycle runs (or the resident is not ready)
        NoSuchKey, ///< the key function registers no such combination
    };
    /// A press of hotkey `which` (1: the key alone, 2: the key with Alt) as the command line
    /// asks for it: it carries the identifier the key function gives that combination and
    /// starts the cycle the key would, whether or not the key itself could be registered.
    PressOutcome pressHotkey(int which);
    /// The question of " Beenden" (none with " Beenden ohne Abfrage"): true when the program
    /// is to end.
    bool exitConfirmed();
    /// Shows `text` in the notification box for `seconds` once the box is free, so that a
    /// text shown meanwhile (a save, a printed copy) keeps its time.
    void notify(const std::string& text, int seconds);

    // Components, by their designer names.
    QMenu* PopupMenu1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Suspend1 = nullptr;
    QAction* NoDialog1 = nullptr;
    QAction* About1 = nullptr;
    QAction* N2 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;

private:
    void FormCreate();
    void FormDestroy();
    void checkTrayShown();
    void prepareFirstCycle();
    void giveBackIdleMemory();
    /// Runs one capture cycle: the sound, the capture dialog's creation (which grabs the
    /// picture), then printing without a dialog or the modal dialog, and the dialog's
    /// destruction. Errors after the creation are dropped silently.
    void RunCaptureCycle();

    std::unique_ptr<kapturix::SingleInstance> instance_;
    kapturix::ResidentHost& host_;
    std::unique_ptr<QMenu> menu_;
    // True while a cycle runs. Unchecking " Anhalten" during a cycle makes the resident ready
    // again; this keeps a hotkey press from starting a second cycle inside the first.
    bool cycleRunning_ = false;
    // The next cycle's dialog, its controls built while the resident waits: shortly after
    // start-up, then whenever a cycle has ended.
    std::unique_ptr<TMain1> dialogBuiltAhead_;
    // Started whenever the resident begins to wait; gives back what waiting does not need.
    QTimer* quietTimer_ = nullptr;
    // The combinations that the last arming could not register.
    std::vector<kapturix::HotkeyRegistration> unavailableKeys_;
    // The notice last shown about them; empty while every key is registered. A changed key (or
    // key function) that fails again is told again; the re-arming after each cycle, failing as
    // before, is not.
    std::string reportedUnavailable_;
    // Whether this run has said that the desktop allows whole-screen captures only.
    bool toldWholeScreenOnly_ = false;
};

namespace kapturix {

/// Plays the capture sound when `Sound` is set; the default beep when it cannot play.
void PlayCaptureSound();
/// Registers the hotkeys for the current `Hotkey` and `Hotkeyfunction` from a clean state;
/// returns the combinations that could not be registered.
std::vector<HotkeyRegistration> ArmHotkeys();
/// Unregisters the window key (-1), then the desktop key (-2).
void DisarmHotkeys();

} // namespace kapturix
