// The print routine: the shown picture laid out on the page, with footer lines, one job per copy.
#include "print/PrintPicture.h"

#include "picture/Picture.h"
#include "platform/Ui.h"
#include "print/PageLayout.h"

#include <QLocale>

#include <optional>

namespace kapturix {
namespace {

namespace platform = kapturix::platform;

// Positions a copy's progress passes through: 40 just before its job begins, 70 once the picture
// is drawn and pending events have run, 100 after the footer; printCopy then returns it to 0 for
// the next copy.
constexpr int kProgressSent = 40;
constexpr int kProgressPictureDone = 70;
constexpr int kProgressFooterDone = 100;

// Each switch counts as 0 or 1. Date and info lines together give k = 2, for which the layout
// reserves at least 48 × 3 = 144 pixels. The footer line counts even when its text is empty.
int chosenFooterLines(const PrintChoices& choices) {
    return int(choices.dateLine) + int(choices.footerLine) + int(choices.infoLine);
}

LayoutChoices layoutChoicesOf(const PrintChoices& choices) {
    LayoutChoices layout;
    layout.scaled = choices.scaled;
    layout.scalePercent = choices.scalePercent;
    layout.fullPage = choices.fullPage;
    layout.keepProportions = choices.keepProportions;
    layout.centred = choices.centred;
    layout.footerLines = chosenFooterLines(choices);
    return layout;
}

// Steps 4 to 10: the printer, its page and the picture's place on it.
PageLayout preparePage(const Picture& shown, const PrintChoices& choices,
                       platform::Resolution display, const PrintHooks& hooks) {
    platform::Printing& printing = platform::printing();
    // Printer and orientation are chosen before anything is measured, so that the resolution, area
    // and line height below belong to the page that will be printed.
    printing.selectPrinter(printerForEntry(choices.printerEntry));
    printing.setOrientation(choices.portrait ? platform::PageOrientation::Portrait
                                             : platform::PageOrientation::Landscape);
    const platform::Resolution printer = printing.resolution();
    // The footer font has to be set before lineHeight() is asked, since the layout reserves space
    // by that height.
    printing.setFont(kFooterFontFamily, kFooterFontPoints);
    hooks.wait(kPrintPauseMs);
    const platform::DeviceSize area = printing.printableArea();

    PageMetrics page;
    page.printableWidth = area.width;
    page.printableHeight = area.height;
    page.printerDpiX = printer.x;
    page.printerDpiY = printer.y;
    // The display resolution must be above 20 to leave a positive divisor. With a display at 96
    // and a printer at 300, fx is 300 / 76, so a picture 400 pixels wide becomes 1579 printer
    // pixels before scaling and fitting.
    page.displayDpiX = displayLayoutDpi(display.x);
    page.displayDpiY = displayLayoutDpi(display.y);
    page.footerLineHeight = printing.lineHeight();
    return layoutPage(page, shown.width(), shown.height(), layoutChoicesOf(choices));
}

void printFooter(platform::PrintJob& job, const PageLayout& layout, const PrintChoices& choices,
                 const PrintHooks& hooks) {
    // All lines share this pen, so a line that is switched off leaves no gap and the next one
    // moves up.
    PenPosition pen{kFooterLeft, layout.footerTop};
    if (choices.dateLine)
        PrintLine(kFooterLeft, job, pen, dateLineText(hooks.currentDateTime()));
    if (choices.infoLine)
        PrintLine(kFooterLeft, job, pen,
                  infoLineText(choices.computerName, choices.userName, choices.systemText));
    if (choices.footerLine)
        PrintLine(kFooterLeft, job, pen, choices.footerText);
}

// Step 11 for one copy: the announcement, one job with the picture and the footer.
void printCopy(int number, const Picture& shown, const PageLayout& layout,
               const PrintChoices& choices, const PrintHooks& hooks) {
    platform::Printing& printing = platform::printing();
    // The name comes from the printing service, not from the entry, because the default printer is
    // selected with an empty name.
    hooks.showInfo(copyAnnouncement(number, printing.selectedPrinter()), kCopyAnnouncementSeconds);
    hooks.setProgress(kProgressSent);
    // The job belongs to this copy alone; an error while drawing destroys it before the handler in
    // PrintShownPicture runs.
    std::unique_ptr<platform::PrintJob> job = printing.beginJob(kPrintJobTitle);
    job->printBitmap(layout.x, layout.y, layout.width, layout.height, shown);
    hooks.processEvents();
    hooks.setProgress(kProgressPictureDone);
    printFooter(*job, layout, choices, hooks);
    hooks.setProgress(kProgressFooterDone);
    if (job->isOpen())
        job->end();
    hooks.wait(kPrintPauseMs);
    hooks.setProgress(0);
}

} // namespace

void PrintShownPicture(const Picture& shown, const PrintChoices& choices,
                       platform::Resolution display, const PrintHooks& hooks) {
    hooks.showUnscaledPreview();
    hooks.wait(kPrintPauseMs);
    // Another print, a save, a load or a rebuild is under way.
    if (platform::BusyPointer::shown())
        return;
    hooks.processEvents();
    {
        // Shown from the first copy on; restored however the copies end, so that a failed
        // print does not make every later one refuse to start.
        std::optional<platform::BusyPointer> busy;
        try {
            // The page is measured once and every copy uses the same layout. This happens even
            // when copies() is 0, and before the busy pointer appears.
            const PageLayout layout = preparePage(shown, choices, display, hooks);
            // The count is read again on each pass, so lowering it from 3 to 1 during the first
            // copy ends the loop after that copy.
            for (int number = 1; number <= hooks.copies(); ++number) {
                if (!busy)
                    busy.emplace();
                printCopy(number, shown, layout, choices, hooks);
            }
        } catch (...) {
            hooks.setProgress(0); // the failed copy's progress means nothing any more
            throw;
        }
    }
    // Reached only when no error was thrown, or when there was nothing to copy; an error leaves
    // the dialog neither closed nor repainted here.
    if (choices.closeAfterPrinting)
        hooks.closeDialog();
    else
        hooks.repaintDialog();
}

void PrintLine(int left, platform::PrintJob& canvas, PenPosition& pen, const std::string& text) {
    canvas.drawText(pen.x, pen.y, text);
    // Only the next line starts at left; this one was written at pen.x. From {1, 3000}, a text 40
    // high moves the pen to {1, 3040}.
    pen = {left, pen.y + canvas.textHeight(text)};
}

std::string dateLineText(const QDateTime& moment) {
    const QLocale user = QLocale::system();
    return (user.toString(moment.date(), QLocale::LongFormat) + "  " +
            user.toString(moment.time(), QLocale::LongFormat))
        .toStdString();
}

std::string infoLineText(const std::string& computerName, const std::string& userName,
                         const std::string& systemText) {
    return "Computer Name : " + computerName + "   Benutzer : " + userName +
           "   Betriebsystem : " + systemText;
}

std::string copyAnnouncement(int number, const std::string& printer) {
    return "Kopie Nummer " + std::to_string(number) + "\r\n" + "Bild Gesendet nach " + printer;
}

std::vector<std::string> printerListEntries(platform::Printing& printing) {
    return printerListEntries(printing.printerNames());
}

std::vector<std::string> printerListEntries(std::vector<std::string> names) {
    // Added last even when no printer is installed, so the list is never empty.
    names.push_back(kDefaultPrinterEntry);
    return names;
}

std::string printerForEntry(const std::string& entry) {
    // A printer whose real name equals the default entry's text cannot be told apart from it and
    // selects the default.
    return entry == kDefaultPrinterEntry ? std::string() : entry;
}

void ShowPrinterSetupFor(const std::string& entry, const std::function<void(int)>& wait) {
    platform::Printing& printing = platform::printing();
    printing.selectPrinter(printerForEntry(entry));
    wait(kPrintPauseMs);
    // The service's own name is passed because the entry may stand for the default printer. The
    // selection stays in force afterwards.
    printing.showPrinterSetup(printing.selectedPrinter());
}

} // namespace kapturix
