// The installed printers as the capture dialogs list them, kept between cycles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kapturix {

/// The names of the installed printers, kept so that a dialog fills its list without waiting
/// on the print system, and brought up to date in the background: refresh() asks the printing
/// service, whose answer comes later on the user-interface thread. A dialog that shows the
/// list watches it and shows the names again when an answer changed them.
class PrinterList {
public:
    PrinterList();
    ~PrinterList();
    PrinterList(const PrinterList&) = delete;
    PrinterList& operator=(const PrinterList&) = delete;

    /// The names last known, in the print system's order; empty before the first answer.
    const std::vector<std::string>& names() const { return names_; }
    /// Asks the print system again without waiting. While an answer is outstanding a further
    /// request asks once more after it, so the names end up as late as the last request.
    void refresh();
    /// Asks the print system now on this thread when an answer is still outstanding, for a
    /// step that needs the current names (a print): afterwards the names are as late as the
    /// last request.
    void bringUpToDate();

    /// `changed` runs whenever an answer changes the names, until `watcher` stops watching or
    /// another watcher takes its place.
    void watch(const void* watcher, std::function<void()> changed);
    void stopWatching(const void* watcher);

private:
    void ask();
    void take(uint64_t request, std::vector<std::string> names);

    std::vector<std::string> names_;
    uint64_t requested_ = 0;   // the number of the last request
    uint64_t taken_ = 0;       // the number of the request whose answer the names are
    uint64_t outstanding_ = 0; // the request asked in the background last
    bool asking_ = false;
    bool askAgain_ = false;
    const void* watcher_ = nullptr;
    std::function<void()> changed_;
    // Answers that arrive after the list is gone find it expired.
    std::shared_ptr<PrinterList*> self_;
};

} // namespace kapturix
