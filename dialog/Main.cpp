// The capture dialog's life cycle: building, creation for a cycle, showing, painting, the
// capture at its creation, closing and destruction, and the commands of its menus.
#include "dialog/Main.h"

#include "adjust/DepthAndDimensions.h"
#include "capture/CaptureSequence.h"
#include "capture/GetRectangle.h"
#include "capture/ScreenGrab.h"
#include "dialog/MainConversions.h"
#include "dialog/MainRules.h"
#include "hotkeys/HotKey.h"
#include "platform/Printing.h"
#include "platform/Screen.h"
#include "platform/System.h"
#include "platform/Ui.h"
#include "settings/SetupOptions.h"
#include "widgets/Resources.h"
#include "widgets/Trace.h"
#include "widgets/WindowPlacement.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>

#include <cmath>
#include <stdexcept>
#include <utility>

using namespace kapturix;

namespace {

constexpr int kDestroyPauseMs = 400;

} // namespace

// As the form gives them ("ColorA=EEEEEE" ... "ColorP=707070"): blue in the high byte.
const Color TMain1::kCustomColors[16] = {0xEEEEEE, 0xDDDDEE, 0xDDEEDD, 0xEEDDDD, 0xDDDDDD, 0x99EEEE,
                                         0xEEEEAA, 0xAAAAEE, 0xE0E0E0, 0xD0D0D0, 0xC0C0C0, 0xB0B0B0,
                                         0xA0A0A0, 0x909090, 0x808080, 0x707070};

TMain1::TMain1(DialogHost& host, QWidget* parent, Showing showing)
    : TMain1(ControlsOnly{}, host, parent) {
    createForCycle(showing);
}

std::unique_ptr<TMain1> TMain1::buildAhead(DialogHost& host) {
    std::unique_ptr<TMain1> dialog(new TMain1(ControlsOnly{}, host));
    dialog->ensurePolished();   // the style's look of every control, which showing would give
    dialog->create();           // its native window, unmapped
    dialog->askFrameEstimate(); // what the first placement would wait for
    return dialog;
}

void TMain1::paintAhead() {
    // Into an image that is dropped at once: what stays is what the toolkit keeps for every
    // later paint, the glyphs of the dialog's fonts among it.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    render(&image);
    // The busy pointer of a save: its cursor comes from the cursor theme's files when first
    // shown. No window of the program is mapped now, so nothing shows.
    platform::BusyPointer busy;
}

TMain1::TMain1(ControlsOnly, DialogHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    buildControls();
}

void TMain1::buildControls() {
    initResources(); // the button pictures and the logo
    form.setupUi(this);
    setUpLook();
    setUpColorDepthMenu();
    connectCommands();
    connectPictureOptions();
    connectPrintOptions();
    setUpColorDialog();
    setUpFileDialogs();
}

void TMain1::createForCycle(Showing showing) {
    if (created_)
        return;
    created_ = true;
    showing_ = showing;
    // An error of the creation shows in the error box; the steps after it are skipped and
    // the dialog goes on as far as it got. The box comes first: a dialog already showing
    // since its capture goes again until the cycle shows it.
    runGuarded([this] {
        try {
            FormCreate();
        } catch (...) {
            if (isVisible())
                hide();
            throw;
        }
    });
}

void TMain1::showForCycle() {
    setWindowModality(Qt::WindowModal);
    show();
    touchWindowSurface();
}

void TMain1::makeWindowSurface() {
    create();
    if (QBackingStore* store = backingStore())
        store->resize(size());
}

void TMain1::touchWindowSurface() {
    QBackingStore* store = backingStore();
    // Only memory that makeWindowSurface() made: Qt makes it otherwise at the first paint.
    if (surfaceTouched_ || !store || store->size() != size())
        return;
    surfaceTouched_ = true;
    // Filled with the dialog's background, as the first paint fills it anyway.
    store->beginPaint(QRegion(rect()));
    {
        QPainter painter(store->paintDevice());
        painter.fillRect(rect(), palette().window());
    }
    store->endPaint();
}

void TMain1::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        platform::ui().showError(platform::currentErrorText());
    }
}

void TMain1::setUpLook() {
    // A window of fixed size: title, close box and minimise (the dialog can be put aside while
    // the user looks at another program), no maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // Named separators, so every item of the menu table carries its designer name.
    for (QAction* separator : {form.N2, form.N3, form.N4, form.N6, form.N7, form.N8})
        separator->setSeparator(true);
    QPalette status = form.Panel2->palette();
    status.setColor(QPalette::Window, status.color(QPalette::ToolTipBase));
    status.setColor(QPalette::WindowText, status.color(QPalette::ToolTipText));
    form.Panel2->setPalette(status);
    QPalette memory = form.StaticText6->palette();
    memory.setColor(QPalette::Window, memory.color(QPalette::Light));
    form.StaticText6->setPalette(memory);
    // Enter prints: "Drucken" is the one default button.
    for (QPushButton* button : {form.BitBtn1, form.Button1, form.Button2})
        button->setAutoDefault(false);
}

void TMain1::connectCommands() {
    const std::pair<QAction*, void (TMain1::*)()> items[] = {
        {form.Exit1, &TMain1::Exit1Click},
        {form.Refresh1, &TMain1::Refresh1Click},
        {form.CopyPicturetoClipboard1, &TMain1::CopyPicturetoClipboard1Click},
        {form.PastePicturefromClipboard1, &TMain1::PastePicturefromClipboard1Click},
        {form.EditPicture1, &TMain1::EditPicture1Click},
        {form.LoadPicture1, &TMain1::LoadPicture1Click},
        {form.SavePicture1, &TMain1::SavePicture1Click},
        {form.GetRectangularArea1, &TMain1::GetRectangularArea1Click},
        {form.GetPictureofKapturix1, &TMain1::GetPictureofKapturix1Click},
        {form.CleanupRegistry1, &TMain1::CleanupRegistry1Click},
        {form.HotkeyDef1, &TMain1::HotkeyDef1Click},
        {form.HotKeyDef2, &TMain1::HotKeyDef2Click},
        {form.HotKeyDef3, &TMain1::HotKeyDef3Click},
        {form.HotKeyDef4, &TMain1::HotKeyDef4Click},
        {form.Hotkeyfunc1, &TMain1::Hotkeyfunc1Click},
        {form.Hotkeyfunc2, &TMain1::Hotkeyfunc2Click},
        {form.Hotkeyfunc3, &TMain1::Hotkeyfunc3Click},
        {form.Hotkeyfunc4, &TMain1::Hotkeyfunc4Click},
        {form.Hotkeyfunc5, &TMain1::Hotkeyfunc5Click},
        {form.HotKeyFunc6, &TMain1::HotKeyFunc6Click},
        {form.DefineFooterText1, &TMain1::DefineFooterText1Click},
        {form.Seconds1, &TMain1::Seconds1Click},
        {form.Seconds2, &TMain1::Seconds2Click},
        {form.Seconds4, &TMain1::Seconds4Click},
        {form.Seconds6, &TMain1::Seconds6Click},
        {form.Seconds8, &TMain1::Seconds8Click},
        {form.Seconds10, &TMain1::Seconds10Click},
        {form.Dext1, &TMain1::Dext1Click},
        {form.Dext2, &TMain1::Dext2Click},
        {form.Dext3, &TMain1::Dext3Click},
        {form.Dext4, &TMain1::Dext4Click},
        {form.Dext5, &TMain1::Dext5Click},
        {form.Dext6, &TMain1::Dext6Click},
        {form.Sound1, &TMain1::Sound1Click},
        {form.AutocopytoClipBoard1, &TMain1::AutocopytoClipBoard1Click},
        {form.ClientArea1, &TMain1::ClientArea1Click},
        {form.IncludeCursor1, &TMain1::IncludeCursor1Click},
        {form.CloseafterPrinting1, &TMain1::CloseafterPrinting1Click},
        {form.NoDialog1, &TMain1::NoDialog1Click},
        {form.NoConfirmonExit1, &TMain1::NoConfirmonExit1Click},
        {form.About1, &TMain1::About1Click}};
    // triggered, not toggled: a check mark set from code runs no handler.
    for (const auto& [item, handler] : items)
        wire(item, &QAction::triggered, handler);
    connect(form.PrintthePicture1, &QAction::triggered, this,
            [this] { runGuarded([this] { BitBtn2Click(form.PrintthePicture1); }); });
    connect(form.BitBtn2, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn2Click(form.BitBtn2); }); });
    // The menu's shortcuts work wherever the focus is.
    for (QMenu* menu : {form.File1, form.Options1, form.Help1})
        addActions(menu->actions());
    for (QMenu* menu : {form.HotKey1, form.Hotkeyfunction1, form.GetRectangleDelay1,
                        form.DefineDefaultExtention1})
        addActions(menu->actions());
    wire(form.Options1, &QMenu::aboutToShow, &TMain1::Options1Click);

    const std::pair<QToolButton*, void (TMain1::*)()> tools[] = {
        {form.SpeedButton1, &TMain1::SpeedButton1Click},
        {form.SpeedButton2, &TMain1::SpeedButton2Click},
        {form.SpeedButton3, &TMain1::SpeedButton3Click},
        {form.SpeedButton4, &TMain1::SpeedButton4Click},
        {form.SpeedButton5, &TMain1::SpeedButton5Click},
        {form.SpeedButton6, &TMain1::SpeedButton6Click},
        {form.SpeedButton7, &TMain1::SpeedButton7Click}};
    for (const auto& [button, handler] : tools)
        wire(button, &QToolButton::clicked, handler);

    wire(form.Button2, &QPushButton::clicked, &TMain1::Button2Click);
    wire(form.Image1, &PreviewImage::clicked, &TMain1::Image1Click);
    // When the capture first stands in the dialog: what the hotkey benchmark waits for.
    connect(form.Image1, &PreviewImage::pictureDrawn, this, [drawn = false]() mutable {
        if (!drawn)
            traceEvent("preview drawn");
        drawn = true;
    });
    // Only a mouse release opens the colour-depth menu; a click from the keyboard does not.
    form.Button1->installEventFilter(this);
    form.Image2->installEventFilter(this);
    form.PageControl1->installEventFilter(this);
    form.PageControl1->tabBar()->installEventFilter(this);
}

TMain1::~TMain1() {
    host_.printerList().stopWatching(this);
    if (created_)
        FormDestroy();
}

void TMain1::FormCreate() {
    screenArea_ = ReadScreenArea();
    form.Exit1->setShortcut(Qt::Key_Escape);
    placeWindow();
    // AdjustmentsLive is still false: the handlers that fire store, but do not rebuild.
    setFlagsFromSettings();
    setPositionsFromSettings();
    setFileDialogFolders();
    fillPrinterList();
    checkKeyFunctionItem();
    checkDelayItem();
    checkDefaultExtensionItem();
    setUpPreview();
    setKeyChoiceFromOptions();
    setTooltipsFromSettings();
    form.Image1->setAutoSize(true);
    form.Image1->setStretch(false);
    pictures_ = WorkingPictures(); // the source and build pictures, empty
    CaptureAtCreation();
}

namespace {

// Sets a radio button as the form library does: turning it on clears its partner and runs
// its handler; turning it off clears it alone and runs nothing.
void setRadio(QRadioButton& radio, bool on) {
    if (on) {
        radio.setChecked(true);
        return;
    }
    // An exclusive button cannot be turned off by itself.
    radio.setAutoExclusive(false);
    radio.setChecked(false);
    radio.setAutoExclusive(true);
}

} // namespace

void TMain1::setFlagsFromSettings() {
    // Each box that changes runs its handler, which writes the same value back.
    const SetupOptions options = setupOptions();
    form.CheckBox1->setChecked(options.Grayed);
    form.CheckBox2->setChecked(options.Monochrom);
    form.CheckBox3->setChecked(options.Inverted);
    form.CheckBox4->setChecked(options.ColorSwap);
    form.CheckBox5->setChecked(options.Mirrored);
    form.CheckBox6->setChecked(options.Framed);
    form.Sound1->setChecked(options.Sound);
    form.ClientArea1->setChecked(options.ClientArea);
    setRadio(*form.RadioButton2, options.Portrait);
    setRadio(*form.RadioButton1, options.Landscape);
    form.CheckBox10->setChecked(options.Centered);
    form.CheckBox11->setChecked(options.Proportion);
    setRadio(*form.RadioButton4, options.Scaled);
    form.CheckBox13->setChecked(options.Date);
    form.CheckBox14->setChecked(options.Note);
    form.CheckBox15->setChecked(options.Info);
    setRadio(*form.RadioButton3, options.FullPage);
    form.AutocopytoClipBoard1->setChecked(options.AutoCopy);
    form.NoConfirmonExit1->setChecked(options.Confirm);
    form.IncludeCursor1->setChecked(options.Cursor);
    form.CloseafterPrinting1->setChecked(options.CloseDialog);
    form.NoDialog1->setChecked(options.Direct);
}

void TMain1::setTooltipsFromSettings() {
    const SetupOptions& options = setupOptions();
    form.CheckBox15->setToolTip(
        fromUtf8(options.ComputerName + "  " + options.UserName + "  " + options.SystemText));
    form.CheckBox14->setToolTip(fromUtf8(options.TextInfo));
}

void TMain1::CaptureAtCreation() {
    const SetupOptions& options = setupOptions();
    CaptureChoices choices;
    choices.cursor = options.Cursor;
    choices.clientArea = form.ClientArea1->isChecked(); // it mirrors the option
    choices.hotkeyFunction = options.Hotkeyfunction;
    choices.blackAndWhite = form.CheckBox2->isChecked();
    choices.captureWindow = host_.cycle().CaptureWindow;
    choices.openedFromTray = host_.cycle().OpenedFromTray;
    choices.autoSaveName = options.MSaveFolder;
    CaptureState state = captureState();
    const CaptureHooks hooks = captureHooks();
    // A dialog shown once the capture is taken gets its window now, unmapped and so in no
    // picture: showing it then only maps it.
    if (hooks.pictureTaken)
        makeWindowSurface();
    CaptureAtDialogCreation(choices, state, hooks);
}

void TMain1::GetPictureofKapturix1Click() {
    screenArea_ = ReadScreenArea(); // the screen as it is now, also after a change of size
    CaptureState state = captureState();
    GetPictureOfKapturix(state, captureHooks());
    repaint();
}

CaptureState TMain1::captureState() {
    return CaptureState{pictures_.sourceForGrab(), screenArea_, host_.cycle().AdjustmentsLive,
                        setupOptions().AutoSaveNumber};
}

CaptureHooks TMain1::captureHooks() {
    CaptureHooks hooks;
    hooks.grabRectangle = [this] { return GrabRectangleAtOnce(); };
    // The window manager frames and maps the window while the picture is copied and built;
    // a picture saved during the creation is saved before the dialog shows.
    const bool savesNow =
        IsSavingFunction(setupOptions().Hotkeyfunction) && !host_.cycle().OpenedFromTray;
    if (showing_ == Showing::OnceCaptured && !savesNow)
        hooks.pictureTaken = [this] { showForCycle(); };
    hooks.autoCopyPicture = [this] { AutoCopyPicture(); };
    hooks.setPictureDimensions = [this](int width, int height) {
        pictures_.parameters().width = width;
        pictures_.parameters().height = height;
    };
    hooks.setColorDepth = [this](PixelFormat depth) { pictures_.parameters().colorDepth = depth; };
    hooks.rebuildPicture = [this] { RebuildPicture(); };
    hooks.savePictureFile = [this](const std::string& name, int32_t number) {
        return SaveAutomatically(name, number);
    };
    return hooks;
}

std::optional<platform::ScreenRect> TMain1::GrabRectangleAtOnce() {
    return GrabRectangle(screenArea_, pictures_, form.CheckBox2->isChecked());
}

void TMain1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TMain1::reject() {
    close();
}

void TMain1::FormClose() {
    // Where the compositor places the window, the position read back is not the window's:
    // the stored one stays for the next desktop that lets it be used.
    if (clientPlacesWindows()) {
        setupOptions().PositionY = y();
        setupOptions().PositionX = x();
    }
    rememberFrame();
    done(QDialog::Accepted);
}

void TMain1::FormDestroy() {
    pictures_ = WorkingPictures(); // the source, build and shown pictures freed
    host_.armHotkeys();
    SaveSetupOptions();
    QCoreApplication::processEvents();
    pause(kDestroyPauseMs);
}

void TMain1::pause(int milliseconds) {
    platform::systemService().sleep(milliseconds);
}

void TMain1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown, shown again after a rectangle capture, or restored from an icon (a spontaneous
    // show): the next whole paint is the form's own.
    formPaintingDue_ = true;
    update();
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TMain1::FormShow() {
    const QLocale locale = QLocale::system();
    const std::string point = toUtf8(locale.decimalPoint());
    // Without memory figures, the memory line keeps its design text.
    const auto memory = platform::systemService().memoryStatus();
    if (memory)
        form.StaticText6->setText(
            fromUtf8(memoryLineText(memory->total, memory->available, point)));
    const QDateTime now = QDateTime::currentDateTime();
    form.CheckBox13->setToolTip(locale.toString(now.date(), QLocale::ShortFormat) + "  " +
                                locale.toString(now.time(), QLocale::LongFormat));
    raise();
    activateWindow();
}

void TMain1::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The dialog's repaint is one of the whole window (repaint(), showing). A control that
    // redraws only itself also passes through here, as the controls are drawn over the
    // dialog's background; moving the focus then would cancel a mouse click on it. What
    // FormPaint changes repaints parts again; those repaints find everything in place.
    if (painting_ || event->rect() != rect())
        return;
    painting_ = true;
    const bool formsOwn = std::exchange(formPaintingDue_, false);
    runGuarded([this, formsOwn] { FormPaint(formsOwn); });
    painting_ = false;
}

void TMain1::FormPaint(bool formsOwn) {
    updateStatusLine();
    // The page and the focus move only when the form paints of its own accord. The repaint
    // after a change the user has just made leaves both where the user has them: a key
    // pressed next must reach the control it was meant for, never print by surprise.
    const int32_t page = setupOptions().OptionsPage;
    if (formsOwn && (page == 1 || page == 2))
        form.PageControl1->setCurrentIndex(page - 1);
    placePreview();
    if (formsOwn && !form.BitBtn2->hasFocus())
        form.BitBtn2->setFocus(Qt::OtherFocusReason);
}

void TMain1::updateStatusLine() {
    const Picture& shown = pictures_.shown();
    const int bits = statusBits(shown.format(), displayFormat().depth);
    form.Panel2->setText(fromUtf8(statusLineText(shown.width(), shown.height(), bits)));
}

void TMain1::PageControl1MouseDown() {
    setupOptions().OptionsPage = form.PageControl1->currentIndex() == 1 ? 2 : 1;
}

void TMain1::Exit1Click() {
    close();
}

void TMain1::Refresh1Click() {
    scrollPreviewToOrigin();
    repaint();
}

void TMain1::CleanupRegistry1Click() {
    PurgeMakerKey();
}

void TMain1::About1Click() {
    host_.showAbout();
}

void TMain1::Image2Click() {
    host_.showAbout();
}

void TMain1::Options1Click() {
    if (setupOptions().Direct)
        form.NoDialog1->setChecked(true);
}

void TMain1::Sound1Click() {
    setupOptions().Sound = form.Sound1->isChecked();
}

void TMain1::AutocopytoClipBoard1Click() {
    setupOptions().AutoCopy = form.AutocopytoClipBoard1->isChecked();
}

void TMain1::ClientArea1Click() {
    setupOptions().ClientArea = form.ClientArea1->isChecked();
}

void TMain1::IncludeCursor1Click() {
    setupOptions().Cursor = form.IncludeCursor1->isChecked();
}

void TMain1::NoDialog1Click() {
    const bool checked = form.NoDialog1->isChecked();
    host_.showNoDialogChoice(checked);
    setupOptions().Direct = checked;
}

void TMain1::NoConfirmonExit1Click() {
    setupOptions().Confirm = form.NoConfirmonExit1->isChecked();
}

void TMain1::CloseafterPrinting1Click() {
    setupOptions().CloseDialog = form.CloseafterPrinting1->isChecked();
}

void TMain1::DefineFooterText1Click() {
    SetupOptions& options = setupOptions();
    const std::string answer = platform::ui().inputBox(
        "Fusszeile definieren", "Text eingeben (Max. 80 Zeichen)", options.TextInfo);
    options.TextInfo = footerFieldText(answer, options.TextInfo);
    form.CheckBox14->setToolTip(fromUtf8(options.TextInfo));
}
