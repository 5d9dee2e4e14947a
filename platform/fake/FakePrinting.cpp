// A printing service for tests: scripted printers and pages, every call and drawing recorded.
#include "platform/fake/FakePrinting.h"

#include "picture/Picture.h"

#include <algorithm>

namespace kapturix::platform {

// Stands in for real printers by keeping the test's settings and turning calls into lines of text.
// selectPrinter() picks the page that later measuring calls answer from, and beginJob() hands out
// a Job that writes its drawing into the same log through a reference to the service, so the
// service must outlive its jobs. Steps that can be made to fail check for that before they record,
// so a failed step leaves no line.
class FakePrinting::Job : public PrintJob {
public:
    Job(FakePrinting& owner) : owner_(owner) {}
    ~Job() override {
        if (open_)
            ++owner_.abandoned_;
    }

    void printBitmap(int x, int y, int width, int height, const Picture& picture) override {
        owner_.failIfAt("bitmap");
        owner_.record("bitmap " + std::to_string(x) + "," + std::to_string(y) + " " +
                      std::to_string(width) + "x" + std::to_string(height) + " of " +
                      std::to_string(picture.width()) + "x" + std::to_string(picture.height()));
    }
    void drawText(int x, int y, const std::string& text) override {
        owner_.failIfAt("text");
        owner_.record("text " + std::to_string(x) + "," + std::to_string(y) + " " + text);
    }
    int textHeight(const std::string& /*text*/) override {
        return owner_.selectedPage().textHeight;
    }
    bool isOpen() const override { return open_; }
    void end() override {
        // A throw here leaves open_ true, so the job counts as abandoned, not ended, when
        // destroyed, unless a later end() succeeds.
        owner_.failIfAt("end");
        open_ = false;
        ++owner_.ended_;
        owner_.record("end");
    }

private:
    FakePrinting& owner_;
    bool open_ = true;
};

FakePrinting::FakePrinting() = default;
FakePrinting::~FakePrinting() = default;

void FakePrinting::addPrinter(const std::string& name, FakePrinterPage page) {
    // Adding a name twice lists it twice but keeps one page, the latest.
    names_.push_back(name);
    pages_[name] = page;
}

void FakePrinting::removePrinter(const std::string& name) {
    // Takes out every entry of that name; selected_ and default_ keep theirs, and selectedPage()
    // then falls back to its default-built page.
    names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
    pages_.erase(name);
}

void FakePrinting::record(const std::string& event) {
    events_.push_back(event);
    if (journal_)
        journal_->push_back(event);
}

void FakePrinting::failIfAt(const std::string& step) {
    if (failing_.count(step))
        throw PrintError("fake failure at " + step);
}

const FakePrinterPage& FakePrinting::selectedPage() const {
    // Static because a reference to it is returned; it answers while no known printer is selected,
    // with 600 dpi and a text height of 30.
    static const FakePrinterPage none;
    auto it = pages_.find(selected_);
    return it == pages_.end() ? none : it->second;
}

std::vector<std::string> FakePrinting::printerNames() {
    return names_;
}

std::string FakePrinting::defaultPrinterName() {
    return default_;
}

void FakePrinting::showPrinterSetup(const std::string& printer) {
    record("setup " + printer);
}

void FakePrinting::selectPrinter(const std::string& printer) {
    failIfAt("select");
    // An empty name means the default printer; an unknown one throws before selected_ changes, so
    // the earlier selection stays.
    const std::string name = printer.empty() ? default_ : printer;
    if (name.empty() || !pages_.count(name))
        throw PrintError("no printer " + name);
    selected_ = name;
    record("select " + name);
}

std::string FakePrinting::selectedPrinter() {
    return selected_;
}

void FakePrinting::setOrientation(PageOrientation orientation) {
    orientation_ = orientation;
    record(orientation == PageOrientation::Portrait ? "orientation portrait"
                                                    : "orientation landscape");
}

Resolution FakePrinting::resolution() {
    record("resolution");
    return selectedPage().resolution;
}

DeviceSize FakePrinting::printableArea() {
    record("area");
    // Landscape swaps the sides: 4800x6800 becomes 6800x4800.
    const DeviceSize portrait = selectedPage().portraitArea;
    return orientation_ == PageOrientation::Portrait ? portrait
                                                     : DeviceSize{portrait.height, portrait.width};
}

void FakePrinting::setFont(const std::string& family, int points) {
    record("font " + family + " " + std::to_string(points));
}

std::unique_ptr<PrintJob> FakePrinting::beginJob(const std::string& title) {
    failIfAt("begin");
    ++begun_;
    record("begin " + title);
    return std::make_unique<Job>(*this);
}

} // namespace kapturix::platform
