// The clipboard service on Wayland: Qt's while the program has the keyboard, wl-copy otherwise.
#pragma once

#include "platform/Clipboard.h"
#include "platform/qt/QtClipboard.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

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
/// comes, also after the program has ended. That copy is made apart from the caller: the PNG on
/// a pool thread, wl-copy fed as a process of its own, so that a capture cycle waits for
/// neither; a later copy replaces one still on its way, and one wl-copy does not take goes
/// through Qt after all. Reading goes through Qt: the compositor shows the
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
    void takeOwnCopy() override { clipboard_.takeOwnCopy(); }
    /// True while a copy through wl-copy is still on its way (made or handed over).
    bool copying() const { return copying_ != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the compositor takes a content from Qt now (see above).
    bool inputSinceLastChange() const;
    /// Starts the copy through wl-copy of `picture` as copy number `copy`.
    void copyWithoutFocus(std::shared_ptr<const Picture> picture, uint64_t copy);
    /// Feeds the PNG of copy number `copy` to wl-copy, unless a later copy came meanwhile.
    void handToCopyProgram(std::shared_ptr<const Picture> picture, QByteArray png, uint64_t copy);
    /// A copy wl-copy did not take goes through Qt: better than nothing on the clipboard.
    void copyThroughToolkitAfterAll(const Picture& picture, uint64_t copy);
    /// The copy number `copy` has reached its end, one way or the other.
    void finished(uint64_t copy);

    QtClipboard clipboard_;
    QString copyProgram_;
    bool toldMissingProgram_ = false;
    // Steps of the program's history, numbered in their order.
    uint64_t step_ = 0;
    uint64_t lastInput_ = 0;     ///< the last key or button press in a window of the program
    uint64_t lastChange_ = 0;    ///< the last focus change or clipboard change seen
    uint64_t copiedOutside_ = 0; ///< the last copy through wl-copy
    uint64_t copying_ = 0;       ///< that copy while it is still on its way, 0 otherwise
};

} // namespace kapturix::platform
