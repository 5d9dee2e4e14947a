// The installed printers as the capture dialogs list them, kept between cycles.
#include "print/PrinterList.h"

#include "platform/Printing.h"

#include <utility>

namespace kapturix {

// Background answers hold only a weak reference to this handle, which stores the object's address;
// the object must therefore never be copied or moved.
PrinterList::PrinterList() : self_(std::make_shared<PrinterList*>(this)) {}

PrinterList::~PrinterList() = default;

void PrinterList::refresh() {
    if (asking_) {
        // However many refreshes arrive while one is outstanding, they lead to a single further
        // request.
        askAgain_ = true;
        return;
    }
    ask();
}

void PrinterList::ask() {
    asking_ = true;
    const uint64_t request = ++requested_;
    outstanding_ = request;
    std::weak_ptr<PrinterList*> list = self_;
    platform::printing().askPrinterNames([list, request](std::vector<std::string> names) {
        if (const std::shared_ptr<PrinterList*> self = list.lock())
            (*self)->take(request, std::move(names));
    });
}

void PrinterList::take(uint64_t request, std::vector<std::string> names) {
    // Only the latest background answer ends the waiting; a direct query from bringUpToDate has
    // another number.
    if (request == outstanding_)
        asking_ = false;
    // An answer older than the names (a print asked meanwhile) is dropped.
    if (request > taken_) {
        // If request 1 is pending and a print takes request 2 directly, the late answer 1 clears
        // asking_ but leaves the newer names alone.
        taken_ = request;
        const bool changed = names != names_;
        names_ = std::move(names);
        if (changed && changed_)
            changed_();
    }
    if (!asking_ && askAgain_) {
        askAgain_ = false;
        ask();
    }
}

void PrinterList::bringUpToDate() {
    if (requested_ > 0 && !asking_ && !askAgain_)
        return; // the last request has its answer
    // The direct query below also satisfies a queued refresh.
    askAgain_ = false;
    take(++requested_, platform::printing().printerNames());
}

void PrinterList::watch(const void* watcher, std::function<void()> changed) {
    watcher_ = watcher;
    changed_ = std::move(changed);
}

void PrinterList::stopWatching(const void* watcher) {
    // A watcher that was already replaced must not remove its successor's callback.
    if (watcher_ != watcher)
        return;
    watcher_ = nullptr;
    changed_ = nullptr;
}

} // namespace kapturix
