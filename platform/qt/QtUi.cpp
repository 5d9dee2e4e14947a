// The user-interface service on Qt Widgets.
#include "platform/qt/QtUi.h"

#include "widgets/WindowFit.h"

#include <QApplication>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace kapturix::platform {
namespace {

/// Message texts break lines at "\r", "\r\n" or "\n"; Qt's labels only at "\n".
QString toDisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // The pair has to go first: "a\r\nb" becomes "a\nb", while replacing the lone "\r" first would
    // give "a\n\nb" and show an extra empty line.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

/// The box stays above whatever modal window is open.
QWidget* ownerWindow() {
    // A modal widget wins over the active window; when there is neither, the result is null and
    // the box opens without a parent.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void showOkBox(QMessageBox::Icon icon, const char* title, const std::string& text) {
    QMessageBox box(icon, QString::fromUtf8(title), toDisplayText(text), QMessageBox::NoButton,
                    ownerWindow());
    // With the default format Qt guesses, and a text that looks like markup would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QString::fromUtf8(kOkButton), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

// True only for a click on Yes or Enter on it as the default button; Escape and closing the box
// count as No.
bool QtUi::confirm(const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kConfirmTitle), toDisplayText(text),
                    QMessageBox::NoButton, ownerWindow());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QString::fromUtf8(kYesButton), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8(kNoButton), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // The return value of exec() is opaque for buttons added this way, so the clicked button
    // itself is compared.
    return box.clickedButton() == yes;
}

void QtUi::information(const std::string& text) {
    showOkBox(QMessageBox::Information, kInformationTitle, text);
}

void QtUi::showMessage(const std::string& text) {
    showOkBox(QMessageBox::NoIcon, kApplicationTitle, text);
}

void QtUi::showError(const std::string& text) {
    showOkBox(QMessageBox::Critical, kApplicationTitle, text);
}

std::string QtUi::inputBox(const std::string& caption, const std::string& prompt,
                           const std::string& defaultText) {
    QInputDialog dialog(ownerWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.setLabelText(toDisplayText(prompt));
    dialog.setTextValue(QString::fromStdString(defaultText));
    dialog.setOkButtonText(QString::fromUtf8(kOkButton));
    dialog.setCancelButtonText(QString::fromUtf8(kCancelButton));
    // A fixed dialog with a close box only, wide enough for its caption in the frame.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    // The entry field spans the dialog: its least width makes room for the caption.
    if (QLayout* layout = dialog.layout()) {
        if (auto* entry = dialog.findChild<QLineEdit*>()) {
            const QMargins margins = layout->contentsMargins();
            entry->setMinimumWidth(titleBarWidth(dialog.windowTitle()) - margins.left() -
                                   margins.right());
        }
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    if (dialog.exec() != QDialog::Accepted)
        return defaultText;
    return dialog.textValue().toStdString();
}

void QtUi::beep(Beep) {
    QApplication::beep(); // the X bell has one sound for every kind
}

// Override cursors form a stack: each true pushes one and each false pops one, so the calls must
// pair up.
void QtUi::setBusyPointer(bool shown) {
    if (shown)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace kapturix::platform
