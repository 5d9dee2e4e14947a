// Errors of event handlers, shown in the error box.
#include "app/Application.h"

#include "platform/Ui.h"

namespace kapturix {

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        platform::ui().showError(platform::currentErrorText());
        return false;
    }
}

} // namespace kapturix
