// The capture dialog: the window of one capture cycle with the picture and every option.
#pragma once

#include "ui_Main.h"

#include <QDialog>

class QCloseEvent;

/// Created for one capture cycle and destroyed at its end. Its creation sets the controls
/// from the settings and runs the capture; its closing stores its position and ends the
/// modal loop with OK; its destruction arms the hotkeys and saves all settings.
class TMain1 : public QDialog {
    Q_OBJECT
public:
    explicit TMain1(QWidget* parent = nullptr);
    ~TMain1() override;

    /// The print action of the button "Drucken"; the cycle driver calls it with no sender
    /// on a dialog that was created but never shown.
    void BitBtn2Click(QObject* sender);

    // The key choice and key function menus.
    void HotkeyDef1Click();
    void HotKeyDef2Click();
    void HotKeyDef3Click();
    void HotKeyDef4Click();
    void Hotkeyfunc1Click();
    void Hotkeyfunc2Click();
    void Hotkeyfunc3Click();
    void Hotkeyfunc4Click();
    void Hotkeyfunc5Click();
    void HotKeyFunc6Click();
    void Exit1Click();

    /// The form's components by their designer names.
    Ui::TMain1 form;

protected:
    void closeEvent(QCloseEvent* event) override;
    /// Esc and the window manager's close end the dialog through FormClose as well.
    void reject() override;

private:
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void placeWindow();
    void checkKeyFunctionItem();
    void setKeyChoiceFromOptions();
    void chooseKeyFunction(QAction* item, int32_t function);
    void chooseKey(QAction* item, int32_t key);
    /// The key choice item that names `key`: a preset's, or the custom key's.
    QAction* keyChoiceItem(int32_t key) const;
    /// The capture sequence of the dialog's creation; ends with the adjustments live.
    void CaptureAtCreation();
    /// Asks for the folder and name of the automatic saves after a saving key function was
    /// chosen; the saving of pictures brings the prompt.
    void AskAutoSaveName();
};
