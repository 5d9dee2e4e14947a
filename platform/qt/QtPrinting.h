// The printing service on Qt PrintSupport over CUPS, and the display's resolution for layouts.
#pragma once

#include "platform/Printing.h"

#include <QFont>
#include <QObject>

#include <map>
#include <memory>
#include <string>

class QPrinter;

namespace kapturix::platform {

/// Printers as CUPS lists its destinations (as Qt's CUPS support names them, asked on a thread
/// of their own by askPrinterNames()), jobs as QPrinter in high resolution
/// painted with QPainter when they end. One QPrinter per printer name lives for the service's
/// lifetime, so what the set-up dialog chose for a printer carries over to its following jobs.
/// Before a job starts, CUPS is asked whether the queue exists, is enabled and accepts jobs; after
/// it ends, whether CUPS took it. Needs a QApplication.
class QtPrinting : public Printing {
public:
    QtPrinting();
    ~QtPrinting() override;

    std::vector<std::string> printerNames() override;
    void askPrinterNames(std::function<void(std::vector<std::string>)> answer) override;
    std::string defaultPrinterName() override;
    void showPrinterSetup(const std::string& printer) override;
    void selectPrinter(const std::string& printer) override;
    std::string selectedPrinter() override;
    void setOrientation(PageOrientation orientation) override;
    Resolution resolution() override;
    DeviceSize printableArea() override;
    void setFont(const std::string& family, int points) override;
    int lineHeight() override;
    std::unique_ptr<PrintJob> beginJob(const std::string& title) override;

private:
    /// The installed printer `name` stands for: itself, or the default for an empty name.
    /// Throws PrintError.
    std::string resolvePrinter(const std::string& name);
    /// The run's printer object of an installed printer, made on first use.
    QPrinter& printerObject(const std::string& name);
    /// The selected printer's object; throws PrintError before any selection.
    QPrinter& selected();

    /// Whether the service still takes answers; shared with the threads that ask CUPS.
    struct AnswerGate;
    std::shared_ptr<AnswerGate> gate_;
    QObject answers_; // lives on the user-interface thread, where the answers are delivered

    std::map<std::string, std::unique_ptr<QPrinter>> printers_;
    std::string selected_;
    QFont font_;
};

/// The primary screen's resolution in its own (device) pixels per inch, the pixels screen
/// grabs are made of: Qt's logical resolution times the device pixel ratio. Needs a
/// QGuiApplication; 96 × 96 without a screen.
Resolution displayResolution();

} // namespace kapturix::platform
