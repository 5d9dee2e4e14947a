// The process-wide busy-pointer guard and the text of an error for the error box.
#include "platform/Ui.h"

#include <exception>
#include <new>

namespace kapturix::platform {
namespace {
int busyGuards = 0;
} // namespace

BusyPointer::BusyPointer() : owner_(ui()) {
    if (busyGuards++ == 0)
        owner_.setBusyPointer(true);
}

BusyPointer::~BusyPointer() {
    if (--busyGuards == 0)
        owner_.setBusyPointer(false);
}

bool BusyPointer::shown() {
    return busyGuards > 0;
}

std::string currentErrorText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Nicht genug Speicher";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unbekannter Fehler";
    }
}

} // namespace kapturix::platform
