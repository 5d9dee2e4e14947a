// The printing service on Qt PrintSupport over CUPS, and the display's resolution for layouts.
#include "platform/qt/QtPrinting.h"

#include "picture/Picture.h"
#include "picture/PictureImage.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kapturix::platform {
namespace {

constexpr int kFallbackDisplayDpi = 96;

// The CUPS calls of the service, from the library loaded at the first of them: a program that
// never asks for printers does not carry it, nor the TLS and Kerberos libraries it brings
// (about 2.5 MiB of memory). Qt's CUPS plugin loads the same library, so both share its state, the
// last error of a job among it.
struct CupsCalls {
    decltype(&::cupsGetDests) getDests;
    decltype(&::cupsGetNamedDest) getNamedDest;
    decltype(&::cupsGetOption) getOption;
    decltype(&::cupsFreeDests) freeDests;
    decltype(&::cupsLastError) lastError;
    decltype(&::cupsLastErrorString) lastErrorString;
};

template <class Function> void resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        throw PrintError(std::string("Dem Drucksystem fehlt ") + name + ".");
}

const CupsCalls& cups() {
    // Tried again at the next call when it failed.
    static const CupsCalls calls = [] {
        void* library = dlopen("libcups.so.2", RTLD_NOW);
        if (!library) {
            const char* reason = dlerror();
            throw PrintError(std::string("Das Drucksystem (CUPS) konnte nicht geladen werden: ") +
                             (reason ? reason : "unbekannter Fehler"));
        }
        CupsCalls loaded{};
        resolve(library, "cupsGetDests", loaded.getDests);
        resolve(library, "cupsGetNamedDest", loaded.getNamedDest);
        resolve(library, "cupsGetOption", loaded.getOption);
        resolve(library, "cupsFreeDests", loaded.freeDests);
        resolve(library, "cupsLastError", loaded.lastError);
        resolve(library, "cupsLastErrorString", loaded.lastErrorString);
        return loaded;
    }();
    return calls;
}

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

std::string quoted(const std::string& printer) {
    return "\"" + printer + "\"";
}

// The destinations as Qt's CUPS support names them, in CUPS' order: the queue, with "/instance"
// for an instance. libcups keeps its connection per thread, so any thread may ask.
std::vector<std::string> cupsDestinationNames() {
    std::vector<std::string> names;
    try {
        cups_dest_t* dests = nullptr;
        const int count = cups().getDests(&dests);
        for (int i = 0; i < count; ++i) {
            std::string name = dests[i].name;
            if (dests[i].instance)
                name += std::string("/") + dests[i].instance;
            names.push_back(std::move(name));
        }
        cups().freeDests(count, dests);
    } catch (const PrintError&) {
        // No print system: no printers.
    }
    return names;
}

enum class QueueState { Missing, Disabled, Rejecting, Ready };

bool optionIs(const cups_dest_t& dest, const char* name, const char* value) {
    const char* actual = cups().getOption(name, dest.num_options, dest.options);
    return actual && std::strcmp(actual, value) == 0;
}

// What CUPS says about the queue now. Qt's printer objects keep what they read when they
// were made, and Qt hands a finished job to a disabled queue (which holds it) or a rejecting
// one (which drops it) without a word, so the job asks CUPS itself.
QueueState queueState(const std::string& printer) {
    cups_dest_t* dest = cups().getNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest)
        return QueueState::Missing;
    QueueState state = QueueState::Ready;
    if (optionIs(*dest, "printer-state", "5")) // IPP_PSTATE_STOPPED: cupsdisable
        state = QueueState::Disabled;
    else if (optionIs(*dest, "printer-is-accepting-jobs", "false")) // cupsreject
        state = QueueState::Rejecting;
    cups().freeDests(1, dest);
    return state;
}

void checkQueueTakesJobs(const std::string& printer) {
    switch (queueState(printer)) {
    case QueueState::Missing:
        throw PrintError("Der Drucker " + quoted(printer) + " ist nicht mehr installiert.");
    case QueueState::Disabled:
        throw PrintError("Der Drucker " + quoted(printer) + " ist deaktiviert.");
    case QueueState::Rejecting:
        throw PrintError("Der Drucker " + quoted(printer) + " nimmt keine Druckaufträge an.");
    case QueueState::Ready:
        break;
    }
}

// Qt's CUPS engine hands what was painted to CUPS whenever painting ends, QPrinter::abort()
// notwithstanding, so the job keeps its page as a list of drawings and paints it only when it
// ends: an abandoned job never reaches the printer.
class QtPrintJob : public PrintJob {
public:
    QtPrintJob(QPrinter& printer, std::string printerName, const QFont& font)
        : printer_(printer), printerName_(std::move(printerName)), font_(font),
          metrics_(font, &printer) {}

    void printBitmap(int x, int y, int width, int height, const Picture& picture) override {
        if (picture.isEmpty() || width <= 0 || height <= 0)
            return;
        const QRect target(x, y, width, height);
        const QImage image = picture.hasPalette() ? toIndexedQImage(picture) : toQImage(picture);
        if (image.isNull())
            throw PrintError(pictureTooLargeText(picture.width(), picture.height()));
        drawings_.push_back([target, image](QPainter& painter) {
            // Smooth scaling stands where the halftone stretch mode was; the image goes to
            // the printer whole and the printer's side scales it.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image);
        });
    }

    void drawText(int x, int y, const std::string& text) override {
        const QPoint baseline(x, y + metrics_.ascent());
        const QString line = toQString(text);
        drawings_.push_back(
            [baseline, line](QPainter& painter) { painter.drawText(baseline, line); });
    }

    int textHeight(const std::string& /*text*/) override {
        // Like a text extent's height: the font's cell height, whatever the text.
        return metrics_.height();
    }

    bool isOpen() const override { return open_; }

    void end() override {
        open_ = false;
        QPainter painter;
        if (!painter.begin(&printer_))
            throw PrintError("Der Drucker " + quoted(printerName_) +
                             " konnte den Druckauftrag nicht beginnen.");
        painter.setFont(font_);
        for (const auto& draw : drawings_)
            draw(painter);
        if (!painter.end() || printer_.printerState() == QPrinter::Error)
            throw PrintError("Der Drucker " + quoted(printerName_) +
                             " konnte den Druckauftrag nicht beenden.");
        // Qt's last call to CUPS handed the job over; its answer is CUPS's last status.
        if (cups().lastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
            throw PrintError("Der Drucker " + quoted(printerName_) +
                             " hat den Druckauftrag abgelehnt: " + cups().lastErrorString());
    }

private:
    QPrinter& printer_;
    std::string printerName_;
    QFont font_;
    QFontMetrics metrics_; // of the font at the printer's resolution
    std::vector<std::function<void(QPainter&)>> drawings_;
    bool open_ = true;
};

} // namespace

struct QtPrinting::AnswerGate {
    std::mutex mutex;
    bool open = true;
};

QtPrinting::QtPrinting() : gate_(std::make_shared<AnswerGate>()) {}

QtPrinting::~QtPrinting() {
    // An answer posted before this stays queued for answers_, whose end discards it.
    std::lock_guard<std::mutex> lock(gate_->mutex);
    gate_->open = false;
}

std::vector<std::string> QtPrinting::printerNames() {
    return cupsDestinationNames();
}

void QtPrinting::askPrinterNames(std::function<void(std::vector<std::string>)> answer) {
    // A thread per request: requests are few (one per cycle), and a CUPS that is slow to
    // answer holds up nothing but its own thread.
    std::thread([gate = gate_, receiver = &answers_, answer = std::move(answer)]() mutable {
        std::vector<std::string> names = cupsDestinationNames();
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->open)
            QMetaObject::invokeMethod(
                receiver, [answer = std::move(answer), names = std::move(names)] { answer(names); },
                Qt::QueuedConnection);
    }).detach();
}

std::string QtPrinting::defaultPrinterName() {
    return QPrinterInfo::defaultPrinterName().toStdString();
}

std::string QtPrinting::resolvePrinter(const std::string& name) {
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    if (installed.isEmpty())
        throw PrintError("Es ist kein Drucker installiert.");
    if (name.empty()) {
        const QString fallback = QPrinterInfo::defaultPrinterName();
        if (fallback.isEmpty())
            throw PrintError("Es ist kein Standarddrucker eingerichtet.");
        return fallback.toStdString();
    }
    if (!installed.contains(toQString(name)))
        throw PrintError("Der Drucker " + quoted(name) + " ist nicht installiert.");
    return name;
}

QPrinter& QtPrinting::printerObject(const std::string& name) {
    std::unique_ptr<QPrinter>& printer = printers_[name];
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(toQString(name)),
                                             QPrinter::HighResolution);
    // The set-up dialog lets the user pick another printer; the object stays this one's.
    if (printer->printerName() != toQString(name))
        printer->setPrinterName(toQString(name));
    return *printer;
}

QPrinter& QtPrinting::selected() {
    if (selected_.empty())
        throw PrintError("Es ist kein Drucker gewählt.");
    return printerObject(selected_);
}

void QtPrinting::showPrinterSetup(const std::string& printer) {
    const bool known =
        !printer.empty() && QPrinterInfo::availablePrinterNames().contains(toQString(printer));
    const std::string name = resolvePrinter(known ? printer : std::string());
    QPrinter& object = printerObject(name);
    QPrintDialog dialog(&object);
    dialog.setWindowTitle("Druckeinrichtung");
    // Only what belongs to the printer: no file output, page ranges or selection.
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    dialog.exec();
    printerObject(name); // takes the object back to its printer if the user picked another
}

void QtPrinting::selectPrinter(const std::string& printer) {
    const std::string name = resolvePrinter(printer);
    printerObject(name);
    selected_ = name;
}

std::string QtPrinting::selectedPrinter() {
    return selected_;
}

void QtPrinting::setOrientation(PageOrientation orientation) {
    selected().setPageOrientation(
        orientation == PageOrientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
}

Resolution QtPrinting::resolution() {
    QPrinter& printer = selected();
    return {printer.logicalDpiX(), printer.logicalDpiY()};
}

DeviceSize QtPrinting::printableArea() {
    QPrinter& printer = selected();
    return {printer.width(), printer.height()};
}

void QtPrinting::setFont(const std::string& family, int points) {
    font_ = QFont(toQString(family), points);
}

int QtPrinting::lineHeight() {
    return QFontMetrics(font_, &selected()).height();
}

std::unique_ptr<PrintJob> QtPrinting::beginJob(const std::string& title) {
    QPrinter& printer = selected();
    checkQueueTakesJobs(selected_);
    printer.setDocName(toQString(title));
    // Every copy is a job of its own; what the set-up dialog chose here does not count.
    printer.setCopyCount(1);
    printer.setPrintRange(QPrinter::AllPages);
    return std::make_unique<QtPrintJob>(printer, selected_, font_);
}

Resolution displayResolution() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {kFallbackDisplayDpi, kFallbackDisplayDpi};
    const qreal ratio = screen->devicePixelRatio();
    return {qRound(screen->logicalDotsPerInchX() * ratio),
            qRound(screen->logicalDotsPerInchY() * ratio)};
}

} // namespace kapturix::platform
