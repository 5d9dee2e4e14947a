// The About box: the program's name and notices, shown modally over everything.
#pragma once

#include "ui_About.h"

#include <QDialog>

#include <string>

/// Created for one showing; "OK" closes it with the result OK. The e-mail and home-page
/// labels open their links with the desktop's handlers.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    /// The maker's addresses the two labels name.
    static const char* const kEMailAddress;
    static const char* const kHomePage;

    /// A click on the e-mail label: "mailto:" and the address; on failure the warning beep
    /// and "Could not Send E-Mail".
    void EMailClick();
    /// A click on the home-page label: the page; on failure the warning beep and "Could not
    /// find the URL".
    void HomePageClick();

    /// The form's components by their designer names.
    Ui::TAboutBox form;

protected:
    /// Turns left-button clicks on the two labels into their handlers.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openLink(const std::string& link, const char* failure);
};
