// The user-interface service on Qt Widgets.
#pragma once

#include "platform/Ui.h"

namespace kapturix::platform {

/// Stock boxes as QMessageBox, the prompt as QInputDialog, every beep as the display's bell,
/// the busy pointer as an application-wide override cursor. Needs a QApplication.
class QtUi : public Ui {
public:
    bool confirm(const std::string& text) override;
    void information(const std::string& text) override;
    void showMessage(const std::string& text) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultText) override;
    void showError(const std::string& text) override;
    void beep(Beep which) override;

protected:
    void setBusyPointer(bool shown) override;
};

} // namespace kapturix::platform
