// The state of one capture cycle, kept by the resident shell and read by the forms of the cycle.
#pragma once

namespace kapturix {

/// The cycle flags, all false until the resident has started. The resident shell owns the one
/// object and hands it to the dialogs it shows.
struct CaptureCycle {
    /// A new capture cycle may start: false from start-up until it is done, during a cycle and
    /// while " Anhalten" holds the resident.
    bool CaptureReady = false;
    /// The running cycle captures the foreground window (true) or the desktop, or the
    /// rectangle when the key function says so (false). Set from the hotkey's identifier.
    bool CaptureWindow = false;
    /// True while a cycle started by the icon's open command runs: no rectangle, no automatic
    /// save, the dialog always shown.
    bool OpenedFromTray = false;
    /// The adjustment pipeline rebuilds only while this is true; the capture dialog sets it at
    /// the end of its initialisation and the resident clears it after every cycle.
    bool AdjustmentsLive = false;
};

} // namespace kapturix
