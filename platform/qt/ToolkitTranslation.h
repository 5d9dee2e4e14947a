// The toolkit's German texts: the standard dialogs speak the program's language.
#pragma once

#include <QString>

namespace kapturix::platform {

/// Installs Qt's German translation (qtbase_de.qm from Qt's translations folder, or
/// `folder` when given) on the application, so the file, colour and printer dialogs and the
/// message boxes' own buttons are German. The program's stock buttons and titles are set as
/// texts and stay as they are. Without the file the dialogs stay English; false then. Call
/// after the application object exists; a second call changes nothing.
bool installGermanToolkitTexts(const QString& folder = QString());

} // namespace kapturix::platform
