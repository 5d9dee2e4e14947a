// The capture dialog: the window of one capture cycle with the picture and every option.
#pragma once

#include "adjust/WorkingPictures.h"
#include "dialog/DialogHost.h"
#include "dialog/PictureFileDialog.h"
#include "files/PictureFiles.h"
#include "platform/Screen.h"
#include "print/PrintPicture.h"
#include "ui_Main.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCloseEvent;
class QColorDialog;
class QMenu;

namespace kapturix {
struct CaptureHooks;
struct CaptureState;
} // namespace kapturix

/// Created for one capture cycle and destroyed at its end. Its creation sets the controls
/// from the settings and runs the capture; its closing stores its position and ends the
/// modal loop with OK; its destruction arms the hotkeys and saves all settings.
class TMain1 : public QDialog {
    Q_OBJECT
public:
    /// When the cycle shows the dialog.
    enum class Showing {
        WhenAsked,    ///< by the caller, with show() or exec()
        OnceCaptured, ///< as soon as the capture is taken, while the picture is still built
    };

    /// Builds the controls and runs the creation (`FormCreate`).
    /// `host` is the program that shows the dialog; it outlives the dialog.
    explicit TMain1(kapturix::DialogHost& host, QWidget* parent = nullptr,
                    Showing showing = Showing::WhenAsked);
    /// A dialog with its controls built and polished and its native window made, unmapped,
    /// but not yet created: the resident builds the next cycle's dialog while it waits, and
    /// the cycle then only creates it. Its window asks for its place by its client area.
    static std::unique_ptr<TMain1> buildAhead(kapturix::DialogHost& host);
    /// Paints a dialog built ahead once where no one sees it, and shows the busy pointer once,
    /// so that the first cycle of a run finds what the toolkit loads for them loaded.
    void paintAhead();
    /// The creation of a dialog built ahead, for a cycle shown as `showing` says. Once.
    void createForCycle(Showing showing);
    /// A dialog that was never created is destroyed without `FormDestroy`.
    ~TMain1() override;

    /// Shows the dialog window-modal, without a parent: it blocks no other window, so the
    /// icon and its menu stay usable while it is open. Showing it again changes nothing.
    void showForCycle();

    /// The print action of the button "Drucken"; the cycle driver calls it with no sender
    /// on a dialog that was created but never shown.
    void BitBtn2Click(QObject* sender);

    // The key choice and key function menus.
    void HotkeyDef1Click();
    void HotKeyDef2Click();
    void HotKeyDef3Click();
    void HotKeyDef4Click();
    void Hotkeyfunc1Click();
    void Hotkeyfunc2Click();
    void Hotkeyfunc3Click();
    void Hotkeyfunc4Click();
    void Hotkeyfunc5Click();
    void HotKeyFunc6Click();

    // The dialog's commands and option toggles.
    /// " Schliessen" (Esc): closes the dialog.
    void Exit1Click();
    /// " Bild aktualisieren": the preview scrolled to its corner, the dialog repainted.
    void Refresh1Click();
    /// " Die Registry bereinigen ...".
    void CleanupRegistry1Click();
    /// "Über" and the logo: the About box, modally.
    void About1Click();
    void Image2Click();
    /// The "Optionen" menu opens: a set `Direct` checks " Kein Dialog" (never unchecks it).
    void Options1Click();
    // Each item has already turned its check mark over; the handler copies it to its option.
    void Sound1Click();
    void AutocopytoClipBoard1Click();
    void ClientArea1Click();
    void IncludeCursor1Click();
    /// Also marks the icon menu's " &Kein Dialog" alike.
    void NoDialog1Click();
    void NoConfirmonExit1Click();
    void CloseafterPrinting1Click();
    /// " Text der Fusszeile ...": asks for `TextInfo`, which becomes the hint of "Fusszeile".
    void DefineFooterText1Click();
    /// A mouse press on the option pages: `OptionsPage` remembers the page now active.
    void PageControl1MouseDown();

    // Colour depth, picture dimensions and the preview.
    /// A mouse-button release on "Farbtiefe" (any button) opens the colour-depth menu there.
    void Button1MouseUp(const QPoint& globalPosition);
    /// The colour-depth menu opens: the items deeper than the display are disabled for
    /// the rest of the dialog's life.
    void PopupMenu1Popup();
    void Coldepth1Click();
    void Coldepth2Click();
    void Coldepth3Click();
    void Coldepth4Click();
    void Coldepth5Click();
    void Coldepth6Click();
    void ColDepth7Click();
    /// "Bilddimensionen": asks for width and height until each is in range, then rebuilds.
    void Button2Click();
    /// A click on the preview toggles between the actual size and fitting the box.
    void Image1Click();
    /// True while the preview stretches the picture to the box.
    bool previewFits() const { return previewFits_; }

    // The page "Druck Optionen".
    void ComboBox1Change();
    void UpDown2Click();
    void StaticText2Click();
    void RadioButton2Click();
    void RadioButton1Click();
    void CheckBox10Click();
    void CheckBox11Click();
    void RadioButton3Click();
    void RadioButton4Click();
    /// The print scale: its display and `ScaleSize` follow every position; nothing rebuilds.
    void ScrollBar4Scroll(int position);
    void StaticText3Click();
    void CheckBox13Click();
    void CheckBox14Click();
    void CheckBox15Click();
    void UpDown3Click();
    void StaticText7Click();
    /// The printer set-up dialog for the printer the print routine would choose.
    void SpeedButton7Click();

    // The clipboard, editor and rectangle commands (dialog/MainClipboard.cpp).
    void CopyPicturetoClipboard1Click();
    void PastePicturefromClipboard1Click();
    void EditPicture1Click();
    void GetRectangularArea1Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void Seconds1Click();
    void Seconds2Click();
    void Seconds4Click();
    void Seconds6Click();
    void Seconds8Click();
    void Seconds10Click();
    /// " Bild von Kapturix laden": the dialog's own window, frame included, becomes the
    /// source picture; the colour depth stays.
    void GetPictureofKapturix1Click();

    // The picture file commands (dialog/MainFiles.cpp): " Bild speichern als ..." and its
    // tool button, " Bild laden" and its tool button, the default-extension items.
    void SavePicture1Click();
    void SpeedButton1Click();
    void LoadPicture1Click();
    void SpeedButton2Click();
    void Dext1Click();
    void Dext2Click();
    void Dext3Click();
    void Dext4Click();
    void Dext5Click();
    void Dext6Click();

    /// Builds the shown picture anew from the source picture with the states of the picture
    /// options, under the busy pointer, and shows it scrolled to its top-left corner. Does
    /// nothing while `AdjustmentsLive` is false (while the dialog sets itself up).
    void RebuildPicture();

    // The picture options. A check box set from code runs its handler as a click does.
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBox6Click();
    void CheckBox7Click();
    void CheckBox8Click();
    void CheckBox9Click();

    /// What a scroll-bar notification says: the thumb is at a new position while the scroll
    /// goes on, or the scroll has ended there.
    enum class ScrollCode { Position, EndScroll };
    /// "Helligkeit" and "Kontrast": store the option and the number display at every position
    /// and rebuild at the end of the scroll only. A drag ends when the thumb is let go; an
    /// arrow, page, key or wheel step is a scroll of its own that ends at once.
    void ScrollBar1Scroll(ScrollCode code, int position);
    void ScrollBar2Scroll(ScrollCode code, int position);
    /// The frame width; rebuilds only while "Rahmen hinzufügen" is checked.
    void UpDown1Click();
    /// A click on the frame width's number sets it back to 1.
    void StaticText1Click();
    /// The two colours of "Farben tauschen": only a confirmed choice in `ColorDialog1` changes
    /// the swatch and its option; nothing is rebuilt.
    void Panel3Click();
    void Panel4Click();
    /// "Zurück": brightness and contrast to 0, the masks checked (each that changes rebuilds),
    /// the dimensions and, unless "Schwarz + Weiss", the colour depth from the source picture,
    /// then a rebuild.
    void BitBtn1Click();

    /// The dialog's pictures and build parameters.
    const kapturix::WorkingPictures& workingPictures() const { return pictures_; }
    /// The screen area read when the dialog was created.
    const kapturix::platform::ScreenRect& screenArea() const { return screenArea_; }
    /// How many rebuilds have run (those skipped while the adjustments were not live do not
    /// count); lets the desktop tests see when the dialog rebuilds.
    int rebuildCount() const { return rebuildCount_; }

    /// The sixteen custom colours the colour dialog offers, as 0x00BBGGRR values.
    static const kapturix::Color kCustomColors[16];

    /// The form's components by their designer names.
    Ui::TMain1 form;
    /// The program that shows the dialog: the hotkeys, the icon menu, the notification box.
    kapturix::DialogHost& host_;
    /// The colour-depth menu of "Farbtiefe".
    QMenu* PopupMenu1 = nullptr;
    /// Its items `Coldepth1` ... `ColDepth7`, in menu order.
    QAction* ColorDepthItems[7] = {};
    /// The colour dialog of the two swatches (Qt's own, so it looks the same everywhere);
    /// null until colorDialog() first makes it.
    QColorDialog* ColorDialog1 = nullptr;
    /// The picture save and open dialogs; they live as long as the capture dialog.
    std::unique_ptr<PictureFileDialog> SavePictureDialog1;
    std::unique_ptr<PictureFileDialog> OpenPictureDialog1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// Turns mouse clicks on the swatches and the number displays, mouse releases on
    /// "Farbtiefe" and mouse presses on the option pages into their handlers; keeps the
    /// Esc of the open printer list from closing the dialog as well.
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Esc and the window manager's close end the dialog through FormClose as well.
    void reject() override;

private:
    struct ControlsOnly {};
    /// The controls only: what buildAhead() makes, and what every dialog starts with.
    TMain1(ControlsOnly, kapturix::DialogHost& host, QWidget* parent = nullptr);
    void FormCreate();
    void FormShow();
    /// `formsOwn`: the form paints of its own accord, as it is shown or restored, not
    /// because the program repaints it after a change.
    void FormPaint(bool formsOwn);
    void FormClose();
    void FormDestroy();
    /// Runs `handler`; an error it raises is shown in the standard error box.
    void runGuarded(const std::function<void()>& handler);
    /// Connects `signal` of `sender` to the handler, which runs guarded.
    template <class Sender, class Signal>
    void wire(Sender* sender, Signal signal, void (TMain1::*handler)());
    void connectCommands();
    void connectPrintOptions();
    void setUpColorDepthMenu();
    void setUpLook();
    void placeWindow();
    /// Asks the window manager once per run which frame it will draw around the dialog.
    void askFrameEstimate();
    /// Remembers the frame the window manager gave the dialog, for the next dialog's place.
    void rememberFrame();
    void setFlagsFromSettings();
    void setPositionsFromSettings();
    void fillPrinterList();
    /// The printer list's entries from the names the host keeps, the stored printer selected.
    void showPrinterEntries();
    void checkDelayItem();
    void setTooltipsFromSettings();
    void chooseColorDepth(int item);
    int askDimension(const char* caption, const char* prompt, int size, int maximum);
    void updateStatusLine();
    void placePreview();
    void setPreviewMode(bool fit);
    void checkKeyFunctionItem();
    void setKeyChoiceFromOptions();
    void chooseKeyFunction(QAction* item, int32_t function);
    void chooseKey(QAction* item, int32_t key);
    /// The key choice item that names `key`: a preset's, or the custom key's.
    QAction* keyChoiceItem(int32_t key) const;
    void connectPictureOptions();
    void setUpPreview();
    void setUpColorDialog();
    /// `ColorDialog1`, made when first asked for.
    QColorDialog& colorDialog();
    void scrollBarAction(QScrollBar& bar, int action, void (TMain1::*handler)(ScrollCode, int));
    void storeScrollPosition(ScrollCode code, int position, int32_t& option, QLabel& text);
    void frameWidthChanged(int width);
    void chooseSwatchColor(QWidget& swatch, int32_t& option);
    kapturix::RebuildOptions gatherRebuildOptions() const;
    void showShownPicture();
    void scrollPreviewToOrigin();

    /// The capture sequence of the dialog's creation; ends with the adjustments live and the
    /// first rebuild done.
    void CaptureAtCreation();
    /// Makes the native window and the memory it is painted in, without showing it. The
    /// memory is shared with the X server and made with a round trip, which is quick while
    /// the server is idle, and slow behind the window manager's requests once the window is
    /// mapped.
    void makeWindowSurface();
    /// Writes the paint memory once, so its pages are faulted in while the window manager
    /// frames the window instead of during the first paint. Only the first call does this.
    void touchWindowSurface();
    /// The controls of the form, wired to their handlers; nothing is read from the options.
    void buildControls();
    kapturix::CaptureState captureState();
    kapturix::CaptureHooks captureHooks();
    /// The rectangle selection of key functions 4 and 5, at once without its delay; the cut
    /// rectangle, or nothing when none was cut (the source picture then stays empty).
    std::optional<kapturix::platform::ScreenRect> GrabRectangleAtOnce();
    /// `AutoCopyPicture`: the automatic clipboard copy of a new source picture; the clipboard
    /// work joins here.
    void AutoCopyPicture();
    /// `SavePictureFile`: writes the shown picture in the format of the name's extension,
    /// with the running number `number` (0 for none) before the extension.
    void SavePictureFile(const std::string& name, int32_t number);
    /// The automatic save of key functions 2, 3 and 5 under the first number from `number` on
    /// whose file does not exist yet (wrapping to 1 after the largest); returns the number
    /// used, or `number` when every name is taken and nothing was written.
    int32_t SaveAutomatically(const std::string& name, int32_t number);
    /// Asks for the folder and name of the automatic saves after a saving key function was
    /// chosen.
    void AskAutoSaveName();
    /// `LoadPictureFile`: reads the file `name` as the new source picture, then the automatic
    /// copy and a rebuild. An unknown extension is told to the user and changes nothing; a
    /// file that cannot be read throws and leaves the source picture as it was.
    void LoadPictureFile(const std::string& name);
    kapturix::Picture readPictureFile(kapturix::files::PictureFileFormat format,
                                      const std::vector<uint8_t>& bytes);
    /// Writes the shown picture to `target` in the format of its extension; throws on failure.
    void writeShownPicture(const std::string& target);
    /// `FixSaveExtension`: `name` completed by the save dialog's filter and default extension.
    std::string completedSaveName(const std::string& name);
    void chooseDefaultExtension(QAction* item, int32_t code);
    void chooseDelay(QAction* item, int32_t seconds);
    /// Waits `milliseconds` through the system service (no wait without one).
    static void pause(int milliseconds);
    /// The selected entry of the printer list; empty when none is selected.
    std::string selectedPrinterEntry() const;
    /// The print page's and the settings' choices for the print routine.
    kapturix::PrintChoices gatherPrintChoices() const;
    /// Creates the save and open dialogs (at construction).
    void setUpFileDialogs();
    /// The picture of a file as a load would read it, for the file dialogs' preview; a null
    /// image when it cannot be read.
    QImage previewOfFile(const QString& file);
    /// Gives the save and open dialogs the stored folders (creation).
    void setFileDialogFolders();
    /// Runs the default-extension handler of the stored `DefExt` (creation).
    void checkDefaultExtensionItem();

    kapturix::platform::ScreenRect screenArea_;
    kapturix::WorkingPictures pictures_;
    int rebuildCount_ = 0;
    bool previewFits_ = false;
    bool painting_ = false;
    /// Set when the dialog is shown or restored, until its next whole paint.
    bool formPaintingDue_ = false;
    Showing showing_ = Showing::WhenAsked;
    bool created_ = false;
    bool surfaceTouched_ = false;
};

// Used by the parts of the dialog that connect their controls.
template <class Sender, class Signal>
void TMain1::wire(Sender* sender, Signal signal, void (TMain1::*handler)()) {
    connect(sender, signal, this, [this, handler] { runGuarded([=] { (this->*handler)(); }); });
}
