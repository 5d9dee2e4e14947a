// The print routine: the shown picture laid out on the page, with footer lines, one job per copy.
#pragma once

#include "platform/Printing.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

namespace kapturix {

class Picture;

/// The job title of every printed copy.
inline constexpr const char* kPrintJobTitle = "Kapturix v4.00 Bild";
/// The last entry of the printer list: the system's default printer.
inline constexpr const char* kDefaultPrinterEntry = "Default Printer";
/// The footer lines' font.
inline constexpr const char* kFooterFontFamily = "Arial";
inline constexpr int kFooterFontPoints = 10;
/// Seconds each copy's announcement shows.
inline constexpr int kCopyAnnouncementSeconds = 3;
/// The pauses of the routine, in milliseconds.
inline constexpr int kPrintPauseMs = 100;
/// Left edge of the footer lines, in printer pixels.
inline constexpr int kFooterLeft = 1;

/// What the print page and the settings say at the moment the routine runs. Texts are UTF-8.
struct PrintChoices {
    /// The selected entry of the printer list: a printer's name or "Default Printer"; empty
    /// when no entry is selected (then the default printer is used too).
    std::string printerEntry;
    bool portrait = true; ///< "Hochformat" is on; otherwise the page is landscape
    bool keepProportions = true;
    bool fullPage = false;
    bool scaled = true;
    int scalePercent = 100;
    bool centred = true;
    bool dateLine = false;   ///< "Datum + Zeit"
    bool infoLine = false;   ///< "Benutzer Info"
    bool footerLine = false; ///< "Fusszeile"
    std::string footerText;  ///< `TextInfo`
    std::string computerName;
    std::string userName;
    std::string systemText;
    bool closeAfterPrinting = false; ///< `CloseDialog`
};

/// What the capture dialog does for the routine at its steps. Every hook must be set; they run
/// on the user-interface thread, in the routine's order.
struct PrintHooks {
    /// Step 1: the preview back to its unscaled, scrollable view at scroll position 0.
    std::function<void()> showUnscaledPreview;
    /// Blocks for the given milliseconds.
    std::function<void(int milliseconds)> wait;
    /// Lets pending user-interface events run.
    std::function<void()> processEvents;
    /// `ShowInfo(text, seconds)`.
    std::function<void(const std::string& text, int seconds)> showInfo;
    /// Sets the progress bar (range 0 to 100).
    std::function<void(int position)> setProgress;
    /// `Copies` as it is now; asked before each copy.
    std::function<int()> copies;
    /// The current local date and time, for the date line.
    std::function<QDateTime()> currentDateTime;
    /// Step 12 with close-after-printing: closes the capture dialog.
    std::function<void()> closeDialog;
    /// Step 12 otherwise: repaints the capture dialog.
    std::function<void()> repaintDialog;
};

/// The print routine (`BitBtn2Click` without its controls): does nothing more than step 1 and
/// its pause while the busy pointer shows; otherwise selects the printer of the entry and the
/// orientation, lays the picture out for the printer's and the display's resolution (the
/// display's less 20) and sends copies 1, 2, … while the copy number is at most `copies`, each
/// announced by `showInfo`, as a job titled "Kapturix v4.00 Bild" with the picture and the chosen
/// footer lines (date, info, footer text), the progress at 40, 70, 100 and back to 0. The busy
/// pointer shows from the first copy to the end; then the dialog is closed or repainted.
///
/// Errors of the printing service (platform::PrintError) and of the picture end the routine at
/// once and propagate; the busy pointer is restored and the progress set back to 0 first, so the
/// next print works. The dialog shows them in the standard error box; printing without a dialog
/// drops them.
void PrintShownPicture(const Picture& shown, const PrintChoices& choices,
                       platform::Resolution display, const PrintHooks& hooks);

/// Where `PrintLine` writes: the pen's position on the page.
struct PenPosition {
    int x = 0;
    int y = 0;
};

/// `PrintLine(left, canvas, text)`: writes `text` at the pen, then moves the pen to `left` and
/// one text height (of that text in the job's font) further down.
void PrintLine(int left, platform::PrintJob& canvas, PenPosition& pen, const std::string& text);

/// The date line: the date in the user's long date format, two blanks, the time in the user's
/// long time format.
std::string dateLineText(const QDateTime& moment);
/// The info line: "Computer Name : …   Benutzer : …   Betriebsystem : …".
std::string infoLineText(const std::string& computerName, const std::string& userName,
                         const std::string& systemText);
/// The announcement of copy `number` sent to `printer`: "Kopie Nummer 2\r\nBild Gesendet nach
/// PDF".
std::string copyAnnouncement(int number, const std::string& printer);

/// The printer list of the print page: the installed printers in the print system's order,
/// then "Default Printer".
std::vector<std::string> printerListEntries(platform::Printing& printing);
/// The same list of the printers `names`.
std::vector<std::string> printerListEntries(std::vector<std::string> names);
/// The printer an entry of the list stands for, as the printing service takes it: empty (the
/// default printer) for "Default Printer" and for no entry, else the entry itself.
std::string printerForEntry(const std::string& entry);

/// The printer set-up command: the printer chosen as the print routine chooses it, a pause of
/// 100 ms, then the set-up dialog for that printer.
void ShowPrinterSetupFor(const std::string& entry, const std::function<void(int)>& wait);

} // namespace kapturix
