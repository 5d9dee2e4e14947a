// The toolkit's German texts: the standard dialogs speak the program's language.
#include "platform/qt/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kapturix::platform {

bool installGermanToolkitTexts(const QString& folder) {
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // German whatever the user's locale: every other text of the program is German too.
    if (!translator->load(QStringLiteral("qtbase_de"), from) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

} // namespace kapturix::platform
