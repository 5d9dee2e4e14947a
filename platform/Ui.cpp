// The process-wide busy-pointer guard.
#include "platform/Ui.h"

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

} // namespace kapturix::platform
