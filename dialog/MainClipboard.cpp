// The capture dialog's clipboard, external editor and rectangle commands and the delay items.
#include "dialog/Main.h"

#include "capture/GetRectangle.h"
#include "capture/ScreenGrab.h"
#include "files/AtomicFile.h"
#include "files/BMPFile.h"
#include "platform/Clipboard.h"
#include "platform/Shell.h"
#include "platform/Ui.h"
#include "settings/PrivateFolder.h"
#include "settings/SetupOptions.h"

#include <optional>
#include <utility>

using namespace kapturix;

namespace {

/// The file the external editor gets: one name, overwritten by every edit command.
const char* const kEditorFileName = "~MyBitmap.Bmp";
/// The pause between writing the file and asking the desktop to open it.
constexpr int kEditorPauseMs = 600;

const char* const kNoPicture = "Kein Bild in der Zwischenablage";
const char* const kDamagedPicture = "Bild in der Zwischenablage fehlerhaft";
const char* const kPictureTooLarge = "Bild in der Zwischenablage zu gross";

/// The clipboard's picture, or the message that says why there is none to paste.
std::optional<Picture> pastedPicture(const char*& message) {
    try {
        std::optional<Picture> pasted = platform::clipboard().picture();
        if (!pasted)
            message = kNoPicture;
        return pasted;
    } catch (const platform::ClipboardPictureError& e) {
        message = e.kind() == platform::ClipboardPictureError::Kind::TooLarge ? kPictureTooLarge
                                                                              : kDamagedPicture;
        return std::nullopt;
    }
}

} // namespace

void TMain1::AutoCopyPicture() {
    if (!form.AutocopytoClipBoard1->isChecked())
        return;
    // The source becomes the clipboard's own copy, in the display's format, as other
    // programs will paste it. A capture is in that format already, so it stays as it is.
    platform::Clipboard& clipboard = platform::clipboard();
    clipboard.setPicture(pictures_.source());
    if (pictures_.source().format() == PixelFormat::Display)
        return;
    // Should another program have taken the clipboard over meanwhile, the source stays.
    try {
        if (std::optional<Picture> copy = clipboard.picture())
            pictures_.replaceSource(std::move(*copy));
    } catch (const platform::ClipboardPictureError&) {
    }
}

void TMain1::CopyPicturetoClipboard1Click() {
    platform::clipboard().setPicture(pictures_.shown());
}

void TMain1::PastePicturefromClipboard1Click() {
    const char* message = nullptr;
    std::optional<Picture> pasted = pastedPicture(message);
    if (!pasted) {
        platform::ui().beep(platform::Beep::Exclamation);
        platform::ui().information(message);
        return;
    }
    // New dimensions, the colour depth as it was, and no automatic copy of what came from
    // the clipboard anyway.
    pictures_.setSource(std::move(*pasted));
    RebuildPicture();
    repaint();
}

void TMain1::EditPicture1Click() {
    const std::string file = settings::privateTemporaryFolder() + kEditorFileName;
    {
        // Written under a new name and renamed over the old file, so a link planted at the
        // name is replaced, never followed.
        files::AtomicFileSink sink(file);
        files::writeBitmapFile(pictures_.shown(), sink);
        sink.commit();
    }
    pause(kEditorPauseMs);
    if (!platform::shell().open(file)) {
        platform::ui().beep(platform::Beep::Exclamation);
        platform::ui().showMessage("Bild Bearbeiter nicht gefunden !");
    }
}

void TMain1::GetRectangularArea1Click() {
    RectangleDialogHooks hooks;
    hooks.autoCopyPicture = [this] { AutoCopyPicture(); };
    hooks.rebuildPicture = [this] { RebuildPicture(); };
    // The dialog's window goes while the delay runs and the rectangle is chosen, and comes
    // back with the cut; its modal loop goes on meanwhile. The screen may have changed its
    // size since the dialog opened: the selection covers it as it is now.
    screenArea_ = ReadScreenArea();
    GetRectangleFromDialog(*this, screenArea_, pictures_, form.CheckBox2->isChecked(),
                           host_.cycle().AdjustmentsLive, hooks);
}

void TMain1::SpeedButton3Click() {
    CopyPicturetoClipboard1Click();
}

void TMain1::SpeedButton4Click() {
    PastePicturefromClipboard1Click();
}

void TMain1::SpeedButton5Click() {
    EditPicture1Click();
}

void TMain1::SpeedButton6Click() {
    GetRectangularArea1Click();
}

void TMain1::chooseDelay(QAction* item, int32_t seconds) {
    item->setChecked(true);
    setupOptions().Delay = seconds;
}

void TMain1::Seconds1Click() {
    chooseDelay(form.Seconds1, 1);
}
void TMain1::Seconds2Click() {
    chooseDelay(form.Seconds2, 2);
}
void TMain1::Seconds4Click() {
    chooseDelay(form.Seconds4, 4);
}
void TMain1::Seconds6Click() {
    chooseDelay(form.Seconds6, 6);
}
void TMain1::Seconds8Click() {
    chooseDelay(form.Seconds8, 8);
}
void TMain1::Seconds10Click() {
    chooseDelay(form.Seconds10, 10);
}
