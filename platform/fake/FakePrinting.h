// A printing service for tests: scripted printers and pages, every call and drawing recorded.
#pragma once

#include "platform/Printing.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kapturix::platform {

/// What the fake printing service reports for a printer.
struct FakePrinterPage {
    Resolution resolution{600, 600};
    DeviceSize portraitArea{4800, 6800}; ///< the landscape area is this one turned
    int textHeight = 30; ///< a line that fits its footer allowance of 48 at 600 dpi
};

/// Printers and their pages as the test sets them; every call is recorded as one line of text
/// ("select PDF", "orientation landscape", "begin Kapturix v4.00 Bild", "bitmap 0,1528 4800x3600
/// of 800x600", "text 1,6719 Hello", "end"), in the service's own log and, when set, in a journal
/// shared with the test's other recorders. Needs no display.
class FakePrinting : public Printing {
public:
    /// No printers until addPrinter().
    FakePrinting();
    ~FakePrinting() override;

    /// Adds a printer at the end of the list.
    void addPrinter(const std::string& name, FakePrinterPage page = {});
    /// Removes a printer: it is no longer listed and selecting it fails.
    void removePrinter(const std::string& name);
    void setDefaultPrinter(const std::string& name) { default_ = name; }
    /// Makes the named step throw PrintError from now on: "select", "begin", "bitmap", "text"
    /// or "end".
    void failAt(const std::string& step) { failing_.insert(step); }
    void stopFailing() { failing_.clear(); }
    /// Also records every call in `journal` (not owned; null to stop).
    void setJournal(std::vector<std::string>* journal) { journal_ = journal; }

    const std::vector<std::string>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    /// Jobs begun and jobs ended so far.
    int jobsBegun() const { return begun_; }
    int jobsEnded() const { return ended_; }
    /// Jobs destroyed while still open.
    int jobsAbandoned() const { return abandoned_; }

    std::vector<std::string> printerNames() override;
    std::string defaultPrinterName() override;
    void showPrinterSetup(const std::string& printer) override;
    void selectPrinter(const std::string& printer) override;
    std::string selectedPrinter() override;
    void setOrientation(PageOrientation orientation) override;
    Resolution resolution() override;
    DeviceSize printableArea() override;
    void setFont(const std::string& family, int points) override;
    int lineHeight() override { return selectedPage().textHeight; }
    std::unique_ptr<PrintJob> beginJob(const std::string& title) override;

private:
    class Job;
    void record(const std::string& event);
    void failIfAt(const std::string& step);
    const FakePrinterPage& selectedPage() const;

    std::vector<std::string> names_;
    std::map<std::string, FakePrinterPage> pages_;
    std::string default_;
    std::string selected_;
    PageOrientation orientation_ = PageOrientation::Portrait;
    std::set<std::string> failing_;
    std::vector<std::string> events_;
    std::vector<std::string>* journal_ = nullptr;
    int begun_ = 0;
    int ended_ = 0;
    int abandoned_ = 0;
};

} // namespace kapturix::platform
