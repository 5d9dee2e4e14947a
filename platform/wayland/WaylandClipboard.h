// The clipboard service on Wayland: Qt's while the program has the keyboard, wl-copy otherwise.
#pragma once

#include "platform/Clipboard.h"
#include "platform/qt/QtClipboard.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace kapturix::platform {

/// The clipboard on a Wayland session. A compositor takes a new clipboard content from a
/// program only with the serial of a key press or click that program got after the content
/// there now was set, and refuses it without a word otherwise; the toolkit then believes it
/// holds the clipboard. A picture copied after such an input (a key or button pressed in a
/// window of the program since it got the keyboard and since the clipboard last changed) goes
/// through Qt (every image type Qt offers). Any other (the automatic copy of a capture that a
/// global shortcut started, before anyone touched the dialog) goes through the
/// compositor's data-control interface, which needs no serial, by `wl-copy` (package
/// wl-clipboard) as PNG; wl-copy keeps offering it in the background until another content
/// comes, also after the program has ended. Reading goes through Qt: the compositor shows the
/// clipboard to the program with the keyboard, as pasting is. Until Qt has seen the clipboard
/// change after such a copy, it would still give what it knew before: then there is nothing to
/// read.
class WaylandClipboard : public QObject, public Clipboard {
public:
    explicit WaylandClipboard(QString copyProgram = QStringLiteral("wl-copy"));

    void setPicture(const Picture& picture) override;
    std::optional<Picture> picture() override;
    /// What went through Qt is compressed as there; wl-copy holds its PNG in its own process.
    void compact() override { clipboard_.compact(); }

    /// The picture as wl-copy gets it: a PNG file, compressed lightly, since it is made at
    /// once and lives only until pasted.
    static QByteArray pngOf(const Picture& picture);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the compositor takes a content from Qt now (see above).
    bool inputSinceLastChange() const;
    /// Hands the picture to wl-copy; false (said on the standard error output) when it cannot.
    bool copyWithoutFocus(const Picture& picture);

    QtClipboard clipboard_;
    QString copyProgram_;
    bool toldMissingProgram_ = false;
    // Steps of the program's history, numbered in their order.
    uint64_t step_ = 0;
    uint64_t lastInput_ = 0;     ///< the last key or button press in a window of the program
    uint64_t lastChange_ = 0;    ///< the last focus change or clipboard change seen
    uint64_t copiedOutside_ = 0; ///< the last copy through wl-copy
};

} // namespace kapturix::platform
