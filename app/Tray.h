// The resident form: the invisible main form with the notification icon and the cycle driver.
#pragma once

#include "platform/SingleInstance.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QSystemTrayIcon;

/// The program's resident: it has no window of its own, only the notification icon with its
/// menu, and it answers hotkey presses and the icon's open command with a capture cycle.
/// One instance lives from start-up to the end of the program (see `Tray1`).
class TTray1 : public QObject {
    Q_OBJECT
public:
    /// Start-up: loads the settings, fills the run-time texts, registers the hotkeys, shows
    /// the icon and makes the resident ready. `instance` is the single-instance lock the
    /// program entry took first; the resident holds it until its shutdown.
    explicit TTray1(std::unique_ptr<kapturix::SingleInstance> instance, QObject* parent = nullptr);
    /// Shutdown: unregisters both hotkeys, releases the lock, pauses 100 ms.
    ~TTray1() override;

    /// Sets the icon's tooltip, cut to what the icon can show.
    void setTooltip(const std::string& text);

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

    std::unique_ptr<kapturix::SingleInstance> instance_;
    std::unique_ptr<QMenu> menu_;
};

/// The resident form while it exists; null before start-up and after shutdown.
extern TTray1* Tray1;

namespace kapturix {

/// Runs one capture cycle: the sound, the capture dialog's creation (which grabs the
/// picture), then printing without a dialog or the modal dialog, and the dialog's
/// destruction. Errors after the creation are dropped silently.
void RunCaptureCycle();
/// Plays the capture sound when `Sound` is set; the default beep when it cannot play.
void PlayCaptureSound();
/// Registers the hotkeys for the current `Hotkey` and `Hotkeyfunction` from a clean state
/// and names the key in the icon's tooltip.
void ArmHotkeys();
/// Unregisters the window key (-1), then the desktop key (-2).
void DisarmHotkeys();

} // namespace kapturix
