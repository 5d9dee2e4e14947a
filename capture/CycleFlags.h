// The cycle flags of the resident shell, read and written by the forms of a capture cycle.
#pragma once

namespace kapturix {

/// A new capture cycle may start: false from start-up until it is done, during a cycle and
/// while " Anhalten" holds the resident.
extern bool CaptureReady;
/// The running cycle captures the foreground window (true) or the desktop, or the
/// rectangle when the key function says so (false). Set from the hotkey's identifier.
extern bool CaptureWindow;
/// True while a cycle started by the icon's open command runs: no rectangle, no automatic
/// save, the dialog always shown.
extern bool OpenedFromTray;
/// The adjustment pipeline rebuilds only while this is true; the capture dialog sets it at
/// the end of its initialisation and the resident clears it after every cycle.
extern bool AdjustmentsLive;

} // namespace kapturix
