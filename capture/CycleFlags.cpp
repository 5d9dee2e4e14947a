// The cycle flags, all false at start.
#include "capture/CycleFlags.h"

namespace kapturix {

bool CaptureReady = false;
bool CaptureWindow = false;
bool OpenedFromTray = false;
bool AdjustmentsLive = false;

} // namespace kapturix
