// The resident's application object: the message loop and the error box for handler errors.
#pragma once

#include <QApplication>

namespace kapturix {

/// The QApplication of the program. An error that escapes an event handler (a click on an
/// option whose picture cannot be built, say) is shown in the error box (the Ui service's
/// showError; the program installs it before its message loop runs) and the program goes on
/// with the next event.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kapturix
