// The capture dialog's picture file commands: save as, load, default extension, automatic save.
#include "dialog/Main.h"

#include "files/AtomicFile.h"
#include "files/BMPFile.h"
#include "files/FileNames.h"
#include "files/GIFPicture.h"
#include "files/IconFile.h"
#include "files/JPEGImage.h"
#include "files/PNGFile.h"
#include "files/PictureFiles.h"
#include "files/QtMetafileCanvas.h"
#include "picture/PictureImage.h"
#include "picture/PixelFormat.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "settings/SetupOptions.h"

#include <QCoreApplication>
#include <QFileDialog>

#include <iterator>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

using namespace kapturix;
using namespace kapturix::files;

namespace {

const char* const kSaveTitle = "Bild speichern als ...";
const char* const kOpenTitle = "Bild laden";
const char* const kSaveFailed = "Bild Datei fehlerhaft";
// Shown when loading throws, for instance on an unreadable or damaged file. An extension with no
// known format gets `kCannotLoad` instead, without an exception.
const char* const kLoadFailed = "Bild Datei Fehlerhaft";
const char* const kCannotLoad = "Bild konnte nicht geladen werden";
const char* const kSavingAs = "Bild wird gespeichert als ";
constexpr int kSaveInfoSeconds = 3;

// PNG comes last in both lists, so the filter indices of the other formats stay as they were.
const QStringList kSaveFilters = {"All (*.gif;*.bmp;*.jpg;*.jpeg;*.emf;*.wmf;*.png)",
                                  "GIF Image (*.gif)",
                                  "Bitmaps (*.bmp)",
                                  "Jpegs (*.jpg;*.jpeg)",
                                  "MetaFiles (*.emf;*.wmf)",
                                  "PNG Image (*.png)"};
const QStringList kOpenFilters = {"All (*.gif;*.bmp;*.ico;*.emf;*.wmf;*.jpg;*.jpeg;*.png)",
                                  "Jpegs (*.jpg;*.jpeg)",
                                  "Bitmaps (*.bmp)",
                                  "Gifs (*.gif)",
                                  "Icons (*.ico)",
                                  "Enhanced Metafiles (*.emf)",
                                  "Metafiles (*.wmf)",
                                  "PNG Image (*.png)"};

/// The default extensions of the items " BMP" … " PNG" (codes 1 to 6).
const char* const kDefaultExtensions[] = {"bmp", "gif", "jpg", "wmf", "emf", "png"};

// `lstat` does not follow links, so a symbolic link counts as an existing file even when its
// target is gone. If the lookup fails for whatever reason, the name counts as free.
bool fileExists(const std::string& name) {
    struct stat info {};
    return lstat(name.c_str(), &info) == 0;
}

// Position of the selected name filter counted from 1, or 0 when the selection is not in the list,
// because `indexOf` then returns -1.
int filterIndex(const QFileDialog& dialog) {
    return int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
}

// The first selected file, or an empty string when the dialog reports no selection.
std::string chosenFile(const QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

QString folderOf(const std::string& name) {
    return QString::fromStdString(fileFolder(name));
}

std::string replaceQuestion(const std::string& name) {
    return name + " ist bereits vorhanden.\nSoll die Datei ersetzt werden?";
}

} // namespace

void TMain1::setUpFileDialogs() {
    // Both previews read a file as a load would, so every format that loads shows.
    const auto preview = [this](const QString& file) { return previewOfFile(file); };
    SavePictureDialog1 = std::make_unique<PictureFileDialog>(
        this, "SavePictureDialog1", kSaveTitle, QFileDialog::AcceptSave, kSaveFilters, preview);
    OpenPictureDialog1 = std::make_unique<PictureFileDialog>(
        this, "OpenPictureDialog1", kOpenTitle, QFileDialog::AcceptOpen, kOpenFilters, preview);
}

QImage TMain1::previewOfFile(const QString& file) {
    const std::string name = file.toStdString();
    const PictureFileFormat format = loadFormatOf(name);
    if (format == PictureFileFormat::Unknown)
        return {};
    try {
        return toQImage(readPictureFile(format, readWholeFile(name)));
    } catch (...) {
        return {}; // a damaged file shows no preview; loading it tells the user
    }
}

void TMain1::setFileDialogFolders() {
    SavePictureDialog1->setDirectory(QString::fromStdString(setupOptions().SaveFolder));
    OpenPictureDialog1->setDirectory(QString::fromStdString(setupOptions().LoadFolder));
}

void TMain1::checkDefaultExtensionItem() {
    void (TMain1::*const handlers[])() = {&TMain1::Dext1Click, &TMain1::Dext2Click,
                                          &TMain1::Dext3Click, &TMain1::Dext4Click,
                                          &TMain1::Dext5Click, &TMain1::Dext6Click};
    const int32_t code = setupOptions().DefExt;
    if (code >= 1 && code <= int32_t(std::size(handlers)))
        (this->*handlers[code - 1])();
}

// `code` must be 1 to 5, as it indexes `kDefaultExtensions` after subtracting 1: code 2 selects
// "gif".
void TMain1::chooseDefaultExtension(QAction* item, int32_t code) {
    item->setChecked(true);
    setupOptions().DefExt = code;
    SavePictureDialog1->setDefaultSuffix(kDefaultExtensions[code - 1]);
}

void TMain1::Dext1Click() {
    chooseDefaultExtension(form.Dext1, 1);
}
void TMain1::Dext2Click() {
    chooseDefaultExtension(form.Dext2, 2);
}
void TMain1::Dext3Click() {
    chooseDefaultExtension(form.Dext3, 3);
}
void TMain1::Dext4Click() {
    chooseDefaultExtension(form.Dext4, 4);
}
void TMain1::Dext5Click() {
    chooseDefaultExtension(form.Dext5, 5);
}
void TMain1::Dext6Click() {
    chooseDefaultExtension(form.Dext6, 6);
}

std::string TMain1::completedSaveName(const std::string& name) {
    return fixSaveExtension(name, filterIndex(SavePictureDialog1->dialog()),
                            SavePictureDialog1->defaultSuffix().toStdString());
}

void TMain1::SavePicture1Click() {
    SetupOptions& options = setupOptions();
    SavePictureDialog1->setDirectory(QString::fromStdString(options.SaveFolder));
    // Set on each call because `AskAutoSaveName` shows the same dialog under another title.
    SavePictureDialog1->dialog().setWindowTitle(kSaveTitle);
    std::string name;
    for (;;) {
        // A cancel leaves before anything is written, and the stored folder stays as it was.
        if (SavePictureDialog1->dialog().exec() != QDialog::Accepted)
            return;
        name = completedSaveName(chosenFile(SavePictureDialog1->dialog()));
        // The question concerns the file that will be written, whose extension the
        // completion may have changed; No goes back to the dialog.
        if (!fileExists(name) || platform::ui().confirm(replaceQuestion(name)))
            break;
    }
    SavePictureDialog1->dialog().selectFile(QString::fromStdString(name));
    // `SavePictureFile` reports a failure itself and returns normally, so the folder of the chosen
    // name is remembered in either case.
    SavePictureFile(name, 0);
    options.SaveFolder = fileFolder(name);
    SavePictureDialog1->setDirectory(folderOf(name));
}

void TMain1::SpeedButton1Click() {
    SavePicture1Click();
}

// Shares the save dialog with `SavePicture1Click`. Key function 3 is offered "Picture.bmp"; the
// others get "MeinBild." with the current default suffix, for example "MeinBild.jpg".
void TMain1::AskAutoSaveName() {
    const int32_t function = setupOptions().Hotkeyfunction;
    const std::string defaultName = "MeinBild." + SavePictureDialog1->defaultSuffix().toStdString();
    const bool pictureBmp = function == 3;
    SavePictureDialog1->dialog().setWindowTitle(pictureBmp ? "Pfad + Name und Dateiendung eingeben"
                                                           : "Pfad + Name und Endung eingeben");
    const std::string preset = pictureBmp ? "Picture.bmp" : defaultName;
    // `MSaveFolder` holds a whole file name, as stored at the end of this method, so the folder
    // part has to be taken out first.
    SavePictureDialog1->setDirectory(folderOf(setupOptions().MSaveFolder));
    SavePictureDialog1->dialog().selectFile(QString::fromStdString(preset));
    // The outcome is not examined: after a cancel the preset name stands, without a folder.
    const bool chosen = SavePictureDialog1->dialog().exec() == QDialog::Accepted;
    const std::string name =
        completedSaveName(chosen ? chosenFile(SavePictureDialog1->dialog()) : preset);
    SavePictureDialog1->dialog().selectFile(QString::fromStdString(name));
    setupOptions().MSaveFolder = name;
}

int32_t TMain1::SaveAutomatically(const std::string& name, int32_t number) {
    const std::optional<int32_t> free = firstFreeNumber(name, number, fileExists);
    if (!free) {
        // Every numbered name is taken: the save fails rather than overwrite one of them.
        platform::ui().showMessage(kSaveFailed);
        return number;
    }
    SavePictureFile(name, *free);
    return *free;
}

void TMain1::SavePictureFile(const std::string& name, int32_t number) {
    QCoreApplication::processEvents();
    platform::BusyPointer busy;
    try {
        const std::string target = numberedTarget(name, number);
        writeShownPicture(target);
        host_.showInfo(kSavingAs + target, kSaveInfoSeconds);
    } catch (const std::exception&) {
        // Any failure of the name, the codec or the disk is reported with one message; the
        // target keeps what it held, as the file is only renamed over it when complete.
        platform::ui().showMessage(kSaveFailed);
    }
}

void TMain1::writeShownPicture(const std::string& target) {
    // The format is settled before the sink is opened, so an unknown extension fails without
    // touching the disk.
    const PictureFileFormat format = saveFormatOf(target);
    if (format == PictureFileFormat::Unknown)
        throw std::runtime_error("No picture format for " + target);
    AtomicFileSink sink(target);
    if (format == PictureFileFormat::Gif) {
        // The shown picture goes to 8 bits for the GIF, then the rebuild makes it anew, so
        // the preview and later prints keep the chosen colour depth.
        TGIFImage gif;
        pictures_.shown().setPixelFormat(PixelFormat::Bits8);
        // Has to come before the rebuild, which replaces the 8-bit picture the GIF is made from.
        AssignPictureToGIF(gif, pictures_.shown());
        // Done before the stream is written, so a failing write still leaves the preview at the
        // chosen colour depth.
        RebuildPicture();
        gif.SaveToStream(sink);
    } else {
        writePictureFile(format, pictures_.shown(), sink);
    }
    // Reached only when the encoder has not thrown; until then the data has not taken the target's
    // name.
    sink.commit();
}

void TMain1::LoadPicture1Click() {
    try {
        if (OpenPictureDialog1->dialog().exec() == QDialog::Accepted) {
            const std::string name = chosenFile(OpenPictureDialog1->dialog());
            // When this throws, the stored folder keeps its old value. An unknown extension
            // returns normally, so its folder is still remembered.
            LoadPictureFile(name);
            setupOptions().LoadFolder = fileFolder(name);
            OpenPictureDialog1->setDirectory(folderOf(name));
        }
    } catch (const std::exception&) {
        platform::ui().showMessage(kLoadFailed);
    }
    // Runs on every path, after a cancel or a failure too.
    repaint();
}

void TMain1::SpeedButton2Click() {
    LoadPicture1Click();
}

void TMain1::LoadPictureFile(const std::string& name) {
    platform::BusyPointer busy;
    QCoreApplication::processEvents();
    const PictureFileFormat format = loadFormatOf(name);
    if (format == PictureFileFormat::Unknown) {
        platform::ui().showMessage(kCannotLoad);
        return;
    }
    // The source picture stays until the new one is complete: a file that fails to load
    // leaves the user's picture as it was.
    Picture loaded = readPictureFile(format, readWholeFile(name));
    // A file that holds no picture (no image, no width or height) is as damaged as one that
    // cannot be read.
    if (loaded.isEmpty())
        throw std::runtime_error("The file holds no picture");
    pictures_.setSource(std::move(loaded));
    AutoCopyPicture();
    RebuildPicture();
}

Picture TMain1::readPictureFile(PictureFileFormat format, const std::vector<uint8_t>& bytes) {
    ByteSource source(bytes);
    switch (format) {
    case PictureFileFormat::Gif: {
        TGIFImage gif;
        gif.LoadFromStream(source);
        return RenderGIFToPicture(gif);
    }
    case PictureFileFormat::Bitmap:
        return readBitmapFile(source);
    case PictureFileFormat::Jpeg:
        return LoadJPEGPicture(source);
    case PictureFileFormat::Icon:
        return files::readIconFileWithPng(source);
    case PictureFileFormat::Png:
        return readPngFile(source);
    case PictureFileFormat::EnhancedMetafile:
    case PictureFileFormat::WindowsMetafile: {
        // Either kind is read by its content, as the name's extension may not match it.
        MetafilePlayOptions options;
        options.displayDpi = platform::screen().resolution().x;
        return files::loadMetafilePicture(source, options);
    }
    default:
        throw std::runtime_error("No reader for this picture file format");
    }
}
