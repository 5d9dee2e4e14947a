// The resident form: start-up, the icon menu, hotkey messages, the cycle driver, shutdown.
#include "app/Tray.h"

#include "app/ResidentHost.h"

#include "app/IdleMemory.h"
#include "app/Infobox.h"
#include "app/StatusNotifier.h"
#include "capture/CaptureCycle.h"
#include "dialog/About.h"
#include "dialog/Main.h"
#include "hotkeys/HotkeyRules.h"
#include "platform/Clipboard.h"
#include "platform/Hotkeys.h"
#include "platform/Screen.h"
#include "platform/Sound.h"
#include "platform/System.h"
#include "platform/Ui.h"
#include "settings/SetupOptions.h"
#include "widgets/Resources.h"
#include "widgets/Trace.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace kapturix {
namespace {

namespace platform = kapturix::platform;

const char* const kExitQuestion = "Schliessen\r\nund Beenden ?";
constexpr int kShutdownPauseMs = 100;
// How long a notice about the keys or the icon stays: twice a save's, for its three lines.
// The box keeps itself in front, taking the keyboard, so not much longer.
constexpr int kNoticeSeconds = 6;
// A notice waits this long between looks at a box that is showing another text.
constexpr int kNoticeRetryMs = 250;
// A session starts its tray host alongside the programs it starts: the icon counts as missing
// only when no tray host has appeared this long after start-up.
constexpr int kTrayGraceMs = 5000;
// The first cycle's preparation waits this long after start-up, so that it holds up neither
// the icon's embedding nor anything else the start leaves to the event loop.
constexpr int kPrepareAfterStartMs = 200;
// Once the resident has been quiet this long (the clipboard has compressed its picture by
// then), the library pages it touched are unmapped until they are needed again.
constexpr int kQuietAfterMs = 5000;

// Said once per run, at the first capture of the active window, on a desktop that does not tell
// which window is active: the capture then takes the whole screen.
const char* const kWholeScreenOnlyNotice = "Dieser Desktop erlaubt nur Aufnahmen\r\n"
                                           "des ganzen Bildschirms.";

void buildNextDialog(ResidentHost& host, std::unique_ptr<TMain1>& builtAhead) {
    if (!builtAhead)
        builtAhead = TMain1::buildAhead(host);
}

// The dialog built ahead when there is one, made now otherwise.
std::unique_ptr<TMain1> dialogForCycle(ResidentHost& host, std::unique_ptr<TMain1>& builtAhead,
                                       TMain1::Showing showing) {
    if (!builtAhead)
        return std::make_unique<TMain1>(host, nullptr, showing);
    std::unique_ptr<TMain1> dialog = std::move(builtAhead);
    dialog->createForCycle(showing);
    return dialog;
}

bool printsWithoutDialog(int32_t function) {
    return function == 0 || function == 1 || function == 4;
}

// " Kein Dialog" holds for hotkey cycles only; the icon's open command always shows it.
bool cycleShowsDialog(const CaptureCycle& cycle) {
    return !(setupOptions().Direct && !cycle.OpenedFromTray);
}

void runCycleOnDialog(const CaptureCycle& cycle, TMain1& dialog) {
    if (!cycleShowsDialog(cycle)) {
        if (printsWithoutDialog(setupOptions().Hotkeyfunction))
            dialog.BitBtn2Click(nullptr);
        return; // functions 2, 3 and 5 saved the picture during the creation
    }
    dialog.showForCycle(); // shown since the capture was taken, unless the creation failed
    dialog.exec();
}

} // namespace

void PlayCaptureSound() {
    if (!setupOptions().Sound)
        return;
    static const QByteArray wave = [] {
        QFile file(captureSoundResource());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    traceEvent("sound");
    if (!platform::sound().playWave(wave))
        platform::ui().beep(platform::Beep::Default);
}

void DisarmHotkeys() {
    platform::hotkeys().unregisterHotkey(HotkeyIdWindow);
    platform::hotkeys().unregisterHotkey(HotkeyIdDesktop);
}

std::vector<HotkeyRegistration> ArmHotkeys() {
    DisarmHotkeys();
    const SetupOptions& options = setupOptions();
    std::vector<HotkeyRegistration> unavailable;
    for (const HotkeyRegistration& r : hotkeyRegistrations(options.Hotkey, options.Hotkeyfunction))
        if (!platform::hotkeys().registerHotkey(r.id, r.modifiers, r.key))
            unavailable.push_back(r);
    return unavailable;
}

} // namespace kapturix

using namespace kapturix;

void TTray1::armHotkeys() {
    unavailableKeys_ = ArmHotkeys();
    const std::vector<HotkeyRegistration>& unavailable = unavailableKeys_;
    if (!platform::hotkeys().offersGlobalKeys()) {
        // Nothing to tell per key: the desktop's missing shortcuts were told once at start.
        setTooltip(unavailableHotkeyTooltip(unavailable));
        return;
    }
    if (unavailable.empty()) {
        reportedUnavailable_.clear();
        setTooltip(hotkeyTooltip(setupOptions().Hotkey));
        return;
    }
    setTooltip(unavailableHotkeyTooltip(unavailable));
    const std::string notice = unavailableHotkeyNotice(unavailable);
    if (notice != reportedUnavailable_) {
        reportedUnavailable_ = notice;
        // Queued: at start-up the notification box does not exist yet, and a dialog's
        // destruction is no place for the events the box lets run.
        QTimer::singleShot(0, this, [this, notice] { notify(notice, kNoticeSeconds); });
    }
}

TTray1::TTray1(std::unique_ptr<SingleInstance> instance, ResidentHost& host, QObject* parent)
    : QObject(parent), instance_(std::move(instance)), host_(host) {
    setObjectName("Tray1");
    initResources();

    menu_ = std::make_unique<QMenu>();
    PopupMenu1 = menu_.get();
    PopupMenu1->setObjectName("PopupMenu1");
    auto makeItem = [this](const char* name, const char* caption) {
        auto* action = new QAction(QString::fromUtf8(caption), PopupMenu1);
        action->setObjectName(name);
        return action;
    };
    Open1 = makeItem("Open1", " Öffnen ...");
    N1 = makeItem("N1", "");
    N1->setSeparator(true);
    Exit1 = makeItem("Exit1", " Beenden");
    Suspend1 = makeItem("Suspend1", " Anhalten");
    Suspend1->setCheckable(true);
    NoDialog1 = makeItem("NoDialog1", " &Kein Dialog");
    NoDialog1->setCheckable(true);
    About1 = makeItem("About1", " Über");
    N2 = makeItem("N2", "");
    N2->setSeparator(true);
    PopupMenu1->addActions({Open1, About1, N2, Suspend1, NoDialog1, N1, Exit1});

    // triggered, not toggled: setting a check mark from code runs no handler.
    connect(Open1, &QAction::triggered, this, &TTray1::Open1Click);
    connect(About1, &QAction::triggered, this, &TTray1::About1Click);
    connect(Suspend1, &QAction::triggered, this, &TTray1::Suspend1Click);
    connect(NoDialog1, &QAction::triggered, this, &TTray1::NoDialog1Click);
    connect(Exit1, &QAction::triggered, this, &TTray1::Exit1Click);

    TrayIcon1 = new QSystemTrayIcon(programIcon(), this);
    TrayIcon1->setObjectName("TrayIcon1");
    TrayIcon1->setToolTip(QString::fromUtf8("Kapturix® v4.00 ** PrintScrn ** "));
    TrayIcon1->setContextMenu(PopupMenu1);
    // The open command is the double click of an XEmbed tray, where a single click does
    // nothing. A StatusNotifierItem panel has no double click: its primary click activates
    // the item, which arrives as a single Trigger.
    const bool activatedByTrigger = trayUsesStatusNotifierItems();
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this, activatedByTrigger](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick ||
                    (activatedByTrigger && reason == QSystemTrayIcon::Trigger))
                    Open1Click();
            });

    quietTimer_ = new QTimer(this);
    quietTimer_->setSingleShot(true);
    quietTimer_->setInterval(kQuietAfterMs);
    connect(quietTimer_, &QTimer::timeout, this, &TTray1::giveBackIdleMemory);

    platform::hotkeys().setPressHandler([this](int32_t id) { WndProc(id); });
    host_.setTray(this);
    FormCreate();
}

TTray1::~TTray1() {
    dialogBuiltAhead_.reset();
    FormDestroy();
    platform::hotkeys().setPressHandler({});
    host_.setTray(nullptr);
}

void TTray1::RunCaptureCycle() {
    CaptureCycle& cycle = host_.cycle();
    cycleRunning_ = true;
    quietTimer_->stop();
    const bool tellWholeScreenOnly = cycle.CaptureWindow && !toldWholeScreenOnly_ &&
                                     !platform::screen().namesForegroundWindow();
    PlayCaptureSound();
    traceEvent(std::string("cycle ") + (cycle.CaptureWindow ? "window" : "desktop") +
               (cycle.OpenedFromTray ? " tray" : ""));
    std::unique_ptr<TMain1> dialog;
    try {
        dialog = dialogForCycle(host_, dialogBuiltAhead_,
                                cycleShowsDialog(cycle) ? TMain1::Showing::OnceCaptured
                                                        : TMain1::Showing::WhenAsked);
        // After the capture, so that the box is not in the picture.
        if (tellWholeScreenOnly) {
            toldWholeScreenOnly_ = true;
            notify(kWholeScreenOnlyNotice, kNoticeSeconds);
        }
        runCycleOnDialog(cycle, *dialog);
    } catch (...) {
        // A failed cycle ends quietly; the resident goes back to waiting.
    }
    // The modal loop also ends when the program is ended from the icon menu; the dialog's
    // destruction then still saves the settings and arms the hotkeys.
    dialog.reset();
    // What the cycle put on the clipboard stays there while nothing works on it any more.
    platform::clipboard().compact();
    cycleRunning_ = false;
    traceEvent("idle");
    QTimer::singleShot(0, this, [this] {
        buildNextDialog(host_, dialogBuiltAhead_);
        giveBackFreedHeap();
        quietTimer_->start();
    });
}

void TTray1::FormCreate() {
    LoadSetupOptions();
    NoDialog1->setChecked(setupOptions().Direct);
    FillRunTimeTexts();
    armHotkeys();
    TrayIcon1->show();
    host_.cycle().CaptureReady = true;
    QTimer::singleShot(kTrayGraceMs, this, &TTray1::checkTrayShown);
    QTimer::singleShot(kPrepareAfterStartMs, this, &TTray1::prepareFirstCycle);
}

// What the first cycle would pay once is paid while the resident waits: the printers asked
// of CUPS on a thread of their own, the dialog's controls, its window manager frame, its first
// paint and the busy pointer. A cycle already running (a key pressed at once) builds the next
// dialog at its end.
void TTray1::prepareFirstCycle() {
    if (cycleRunning_)
        return;
    host_.printerList().refresh();
    buildNextDialog(host_, dialogBuiltAhead_);
    dialogBuiltAhead_->paintAhead();
    giveBackFreedHeap();
    traceEvent("prepared");
    quietTimer_->start();
}

// The allocator keeps the pages that a dialog's building, first paint and destruction freed
// mapped in its heap until it is trimmed (about a megabyte and a half after the first cycle's
// preparation); those go back once the next dialog is built. The file pages the cycle touched
// (some twenty megabytes of the toolkit's code and data) go only after a quiet spell, so that
// presses in quick succession find them mapped.
void TTray1::giveBackIdleMemory() {
    if (cycleRunning_)
        return;
    giveBackFreedHeap();
    const size_t unmapped = unmapIdleFilePages();
    traceEvent("quiet " + std::to_string(unmapped / 1024) + " KiB");
}

// An icon made before the tray host appears is embedded once one does, so a host that comes
// late still shows it; after the grace period the resident says once how it is reached
// without the icon.
void TTray1::checkTrayShown() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        traceEvent("tray shown");
        return;
    }
    traceEvent("tray missing");
    // The key alone, when the resident has it.
    const SetupOptions& options = setupOptions();
    std::string key;
    if (platform::hotkeys().offersGlobalKeys())
        for (const HotkeyRegistration& r :
             hotkeyRegistrations(options.Hotkey, options.Hotkeyfunction))
            if (!(r.modifiers & platform::HotkeyAlt) &&
                std::find(unavailableKeys_.begin(), unavailableKeys_.end(), r) ==
                    unavailableKeys_.end())
                key = combinationName(r) + ", ";
    notify("Kein Infobereich f\u00fcr das Kapturix-Symbol.\r\nAufnahme: " + key +
               "kapturix --capture\r\nBeenden: kapturix --quit",
           kNoticeSeconds);
}

void TTray1::FormDestroy() {
    platform::hotkeys().unregisterHotkey(HotkeyIdWindow);
    platform::hotkeys().unregisterHotkey(HotkeyIdDesktop);
    instance_.reset();
    platform::systemService().sleep(kShutdownPauseMs);
    TrayIcon1->hide();
}

void TTray1::setTooltip(const std::string& text) {
    const std::string shown = fitTrayTooltip(text);
    TrayIcon1->setToolTip(QString::fromStdString(shown));
    traceEvent("tooltip " + shown);
}

void TTray1::WndProc(int32_t id) {
    CaptureCycle& cycle = host_.cycle();
    if (!cycle.CaptureReady || Suspend1->isChecked() || cycleRunning_) {
        // Told, so that a test knows the press has come and gone without a cycle.
        traceEvent("press ignored");
        return;
    }
    cycle.CaptureReady = false;
    if (id == HotkeyIdDesktop)
        cycle.CaptureWindow = false;
    else if (id == HotkeyIdWindow)
        cycle.CaptureWindow = true;
    RunCaptureCycle();
    cycle.CaptureReady = true;
    cycle.AdjustmentsLive = false;
}

TTray1::PressOutcome TTray1::pressHotkey(int which) {
    if (Suspend1->isChecked())
        return PressOutcome::Suspended;
    if (!host_.cycle().CaptureReady || cycleRunning_)
        return PressOutcome::Busy;
    const std::optional<int32_t> id = hotkeyIdOfPress(setupOptions().Hotkeyfunction, which);
    if (!id)
        return PressOutcome::NoSuchKey;
    QTimer::singleShot(0, this, [this, pressed = *id] { WndProc(pressed); });
    return PressOutcome::Started;
}

void TTray1::notify(const std::string& text, int seconds) {
    TInfobox1* box = host_.notificationBox();
    if (!box || box->InfoBoxShowing) {
        QTimer::singleShot(kNoticeRetryMs, this, [this, text, seconds] { notify(text, seconds); });
        return;
    }
    std::string traced = text;
    for (size_t at; (at = traced.find("\r\n")) != std::string::npos;)
        traced.replace(at, 2, " | ");
    traceEvent("notice " + traced);
    box->ShowInfo(text, seconds);
}

void TTray1::Open1Click() {
    CaptureCycle& cycle = host_.cycle();
    if (!cycle.CaptureReady || cycleRunning_)
        return;
    cycle.CaptureReady = false;
    cycle.CaptureWindow = false;
    cycle.OpenedFromTray = true;
    RunCaptureCycle();
    cycle.OpenedFromTray = false;
    cycle.AdjustmentsLive = false;
    cycle.CaptureReady = true;
}

void TTray1::About1Click() {
    TAboutBox box;
    box.exec();
}

void TTray1::Suspend1Click() {
    // The item toggled its own check mark before this runs.
    if (Suspend1->isChecked()) {
        host_.cycle().CaptureReady = false;
        if (setupOptions().Hotkey == kPrintScreenKey)
            DisarmHotkeys();
    } else {
        host_.cycle().CaptureReady = true;
        reportedUnavailable_.clear(); // a key still taken is told again
        armHotkeys();
    }
}

void TTray1::NoDialog1Click() {
    setupOptions().Direct = NoDialog1->isChecked();
    SaveSetupOptions();
}

bool TTray1::exitConfirmed() {
    if (setupOptions().Confirm)
        return true;
    platform::ui().beep(platform::Beep::Question);
    return platform::ui().confirm(kExitQuestion);
}

void TTray1::Exit1Click() {
    // Ending ends every running loop, a capture dialog's modal loop included, then the program.
    if (exitConfirmed())
        QCoreApplication::exit(0);
}
