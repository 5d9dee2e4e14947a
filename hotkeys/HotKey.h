// The key query: asks for the custom hotkey by the first key the user presses.
#pragma once

#include "ui_HotKey.h"

#include <QDialog>

#include <cstdint>

/// Takes the first key pressed: an allowed one becomes `SetupOptions.Hotkey`, a refused one
/// is announced and changes nothing; either way the query then closes with OK. Closing it
/// with its close box changes nothing.
class THotkeyquery1 : public QDialog {
    Q_OBJECT
public:
    explicit THotkeyquery1(QWidget* parent = nullptr);

    /// What the query does with the key of virtual-key code `code`.
    void FormKeyDown(int32_t code);

    /// The form's components by their designer names.
    Ui::THotkeyquery1 form;

protected:
    /// Every key goes to FormKeyDown, Tab and Esc included.
    bool event(QEvent* event) override;

private:
    bool decided_ = false;
};
