// The capture dialog's creation, showing, painting, closing and destruction, its picture
// options, colour depth and dimensions, print options, option toggles and hotkey menus.
#include "dialog/Main.h"

#include "adjust/DepthAndDimensions.h"
#include "app/CycleFlags.h"
#include "app/HotKey.h"
#include "app/HotkeyRules.h"
#include "app/Resources.h"
#include "app/SetupOptions.h"
#include "app/Trace.h"
#include "app/Tray.h"
#include "capture/CaptureSequence.h"
#include "capture/GetRectangle.h"
#include "capture/ScreenGrab.h"
#include "dialog/MainRules.h"
#include "platform/Printing.h"
#include "platform/Screen.h"
#include "platform/System.h"
#include "platform/Ui.h"
#include "platform/qt/PictureImage.h"
#include "platform/qt/ToolkitSettings.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/x11/X11WindowFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>

#include <cmath>
#include <stdexcept>
#include <utility>

using namespace kapturix;

namespace {

constexpr int kDestroyPauseMs = 400;
constexpr int kPrinterSetupPauseMs = 100;

// The frame the window manager gave the last dialog, for a desktop whose window manager
// gives no estimate before a window is shown: every dialog gets the same frame.
QMargins lastFrameMargins;

// The frame the window manager says it will draw, asked once per run: asking takes a
// stand-in window and round trips to the window manager, which a capture that saves or
// prints at once should not wait for every time.
bool frameEstimateAsked = false;
std::optional<QMargins> frameEstimate;

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

std::string toUtf8(const QString& text) {
    return text.toStdString();
}

QColor toQColor(Color c) {
    return QColor(colorRed(c), colorGreen(c), colorBlue(c));
}

Color fromQColor(const QColor& c) {
    return rgbColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

Color swatchColor(const QWidget& swatch) {
    return fromQColor(swatch.palette().color(QPalette::Window));
}

void setSwatchColor(QWidget& swatch, Color c) {
    QPalette palette = swatch.palette();
    palette.setColor(QPalette::Window, toQColor(c));
    swatch.setPalette(palette);
}

} // namespace

// As the form gives them ("ColorA=EEEEEE" ... "ColorP=707070"): blue in the high byte.
const Color TMain1::kCustomColors[16] = {0xEEEEEE, 0xDDDDEE, 0xDDEEDD, 0xEEDDDD, 0xDDDDDD, 0x99EEEE,
                                         0xEEEEAA, 0xAAAAEE, 0xE0E0E0, 0xD0D0D0, 0xC0C0C0, 0xB0B0B0,
                                         0xA0A0A0, 0x909090, 0x808080, 0x707070};

TMain1::TMain1(QWidget* parent, Showing showing) : TMain1(ControlsOnly{}, parent) {
    createForCycle(showing);
}

std::unique_ptr<TMain1> TMain1::buildAhead() {
    std::unique_ptr<TMain1> dialog(new TMain1(ControlsOnly{}));
    dialog->ensurePolished(); // the style's look of every control, which showing would give
    dialog->create();         // its native window, unmapped
    return dialog;
}

TMain1::TMain1(ControlsOnly, QWidget* parent) : QDialog(parent) {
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

template <class Sender, class Signal>
void TMain1::wire(Sender* sender, Signal signal, void (TMain1::*handler)()) {
    connect(sender, signal, this, [this, handler] { runGuarded([=] { (this->*handler)(); }); });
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

void TMain1::setUpColorDepthMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    void (TMain1::*const handlers[7])() = {&TMain1::Coldepth1Click, &TMain1::Coldepth2Click,
                                           &TMain1::Coldepth3Click, &TMain1::Coldepth4Click,
                                           &TMain1::Coldepth5Click, &TMain1::Coldepth6Click,
                                           &TMain1::ColDepth7Click};
    for (int i = 0; i < 7; ++i) {
        // The menu shows "&&" as one "&".
        QAction* item = PopupMenu1->addAction(QString::fromUtf8(kColorDepthItems[i].caption));
        item->setObjectName(kColorDepthItems[i].name);
        ColorDepthItems[i] = item;
        wire(item, &QAction::triggered, handlers[i]);
    }
    ColorDepthItems[0]->setToolTip("1 Bit");
    ColorDepthItems[0]->setStatusTip("1 Bit");
    wire(PopupMenu1, &QMenu::aboutToShow, &TMain1::PopupMenu1Popup);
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

void TMain1::connectPrintOptions() {
    const std::pair<QCheckBox*, void (TMain1::*)()> boxes[] = {
        {form.CheckBox10, &TMain1::CheckBox10Click},
        {form.CheckBox11, &TMain1::CheckBox11Click},
        {form.CheckBox13, &TMain1::CheckBox13Click},
        {form.CheckBox14, &TMain1::CheckBox14Click},
        {form.CheckBox15, &TMain1::CheckBox15Click}};
    for (const auto& [box, handler] : boxes)
        wire(box, &QCheckBox::toggled, handler);
    // A radio button runs its handler when it is turned on, by the user or from code.
    const std::pair<QRadioButton*, void (TMain1::*)()> radios[] = {
        {form.RadioButton1, &TMain1::RadioButton1Click},
        {form.RadioButton2, &TMain1::RadioButton2Click},
        {form.RadioButton3, &TMain1::RadioButton3Click},
        {form.RadioButton4, &TMain1::RadioButton4Click}};
    for (const auto& [radio, handler] : radios)
        connect(radio, &QRadioButton::toggled, this, [this, handler = handler](bool on) {
            if (on)
                runGuarded([=] { (this->*handler)(); });
        });
    // The user's choice only: filling the list and selecting the stored printer change nothing.
    wire(form.ComboBox1, &QComboBox::activated, &TMain1::ComboBox1Change);
    wire(form.UpDown2, &UpDown::clicked, &TMain1::UpDown2Click);
    wire(form.UpDown3, &UpDown::clicked, &TMain1::UpDown3Click);
    // Every scroll notification, the user's only (a position set from code sends none).
    connect(form.ScrollBar4, &QScrollBar::actionTriggered, this, [this](int) {
        runGuarded([this] { ScrollBar4Scroll(form.ScrollBar4->sliderPosition()); });
    });
    form.ComboBox1->view()->installEventFilter(this); // Esc in the open list
    for (QWidget* display : {form.StaticText2, form.StaticText3, form.StaticText7})
        display->installEventFilter(this);
}

TMain1::~TMain1() {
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

void TMain1::placeWindow() {
    SetupOptions& options = setupOptions();
    PlacementInput input;
    // The outer size counts, but the frame is not there before the dialog is first shown.
    // A stand-in window of the same kind asks for it. A native window made after the move
    // asks for its frame's position; one made before it asks for its client area's.
    if (!frameEstimateAsked) {
        QDialog standIn;
        standIn.setWindowFlags(windowFlags());
        standIn.setFixedSize(size()); // a fixed size has no resize handle in the frame
        frameEstimate = platform::expectedFrameMargins(standIn);
        frameEstimateAsked = true;
    }
    const QMargins frame = frameEstimate.value_or(lastFrameMargins);
    const QSize outer = size().grownBy(frame);
    input.outerWidth = outer.width();
    input.outerHeight = outer.height();
    input.titleHeight = frame.top();
    for (const QScreen* monitor : QGuiApplication::screens()) {
        const QRect r = monitor->geometry();
        input.monitors.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    const QPoint pointer = QCursor::pos();
    input.pointer = {pointer.x(), pointer.y()};
    input.screenArea = screenArea_;
    const platform::ScreenPoint stored{options.PositionX, options.PositionY};
    const platform::ScreenPoint position = dialogPosition(stored, input);
    if (!(position == stored)) {
        options.PositionX = position.x;
        options.PositionY = position.y;
    }
    const QPoint framePosition(options.PositionX, options.PositionY);
    const bool madeAhead = testAttribute(Qt::WA_WState_Created);
    move(madeAhead ? framePosition + QPoint(frame.left(), frame.top()) : framePosition);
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

void TMain1::setPositionsFromSettings() {
    // The bars and up-downs keep to their ranges; the numbers show the stored values.
    const SetupOptions& options = setupOptions();
    form.ScrollBar1->setValue(options.Brightness);
    form.ScrollBar2->setValue(options.Contrast);
    form.ScrollBar4->setValue(options.ScaleSize);
    form.UpDown2->setPosition(int16_t(options.Copies));
    form.UpDown1->setPosition(int16_t(options.FrameSize));
    form.UpDown3->setPosition(int16_t(options.BMargin));
    form.StaticText7->setText(QString::number(options.BMargin));
    form.StaticText1->setText(QString::number(options.FrameSize));
    form.StaticText4->setText(QString::number(options.Brightness));
    form.StaticText5->setText(QString::number(options.Contrast));
    form.StaticText2->setText(QString::number(options.Copies));
    form.StaticText3->setText(QString::number(options.ScaleSize) + " %");
}

void TMain1::fillPrinterList() {
    const SetupOptions& options = setupOptions();
    form.ComboBox1->clear();
    const std::vector<std::string> entries = platform::hasService<platform::Printing>()
                                                 ? printerListEntries(platform::printing())
                                                 : std::vector<std::string>{kDefaultPrinterEntry};
    for (const std::string& entry : entries)
        form.ComboBox1->addItem(fromUtf8(entry));
    setSwatchColor(*form.Panel3, Color(options.Color1));
    setSwatchColor(*form.Panel4, Color(options.Color2));
    // Each equal entry is selected in turn, so the last one stays; none equal, none selected.
    form.ComboBox1->setCurrentIndex(-1);
    const QString printer = fromUtf8(options.Printer);
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        if (form.ComboBox1->itemText(i) == printer)
            form.ComboBox1->setCurrentIndex(i);
}

void TMain1::checkDelayItem() {
    const std::pair<int32_t, QAction*> items[] = {{1, form.Seconds1}, {2, form.Seconds2},
                                                  {4, form.Seconds4}, {6, form.Seconds6},
                                                  {8, form.Seconds8}, {10, form.Seconds10}};
    for (const auto& [seconds, item] : items)
        if (setupOptions().Delay == seconds)
            item->setChecked(true);
}

void TMain1::setTooltipsFromSettings() {
    const SetupOptions& options = setupOptions();
    form.CheckBox15->setToolTip(
        fromUtf8(options.ComputerName + "  " + options.UserName + "  " + options.SystemText));
    form.CheckBox14->setToolTip(fromUtf8(options.TextInfo));
}

void TMain1::connectPictureOptions() {
    // toggled, not clicked: a box set from code runs its handler as a click would.
    const std::pair<QCheckBox*, void (TMain1::*)()> boxes[] = {
        {form.CheckBox1, &TMain1::CheckBox1Click}, {form.CheckBox2, &TMain1::CheckBox2Click},
        {form.CheckBox3, &TMain1::CheckBox3Click}, {form.CheckBox4, &TMain1::CheckBox4Click},
        {form.CheckBox5, &TMain1::CheckBox5Click}, {form.CheckBox6, &TMain1::CheckBox6Click},
        {form.CheckBox7, &TMain1::CheckBox7Click}, {form.CheckBox8, &TMain1::CheckBox8Click},
        {form.CheckBox9, &TMain1::CheckBox9Click}};
    for (const auto& [box, handler] : boxes)
        wire(box, &QCheckBox::toggled, handler);

    // A scroll bar's handler, unlike a check box's, answers the user only: a position set
    // from code (the settings at creation, "Zurück") leaves the option and its text alone.
    connect(form.ScrollBar1, &QScrollBar::actionTriggered, this, [this](int action) {
        runGuarded([=] { scrollBarAction(*form.ScrollBar1, action, &TMain1::ScrollBar1Scroll); });
    });
    connect(form.ScrollBar2, &QScrollBar::actionTriggered, this, [this](int action) {
        runGuarded([=] { scrollBarAction(*form.ScrollBar2, action, &TMain1::ScrollBar2Scroll); });
    });
    connect(form.ScrollBar1, &QScrollBar::sliderReleased, this, [this] {
        runGuarded(
            [this] { ScrollBar1Scroll(ScrollCode::EndScroll, form.ScrollBar1->sliderPosition()); });
    });
    connect(form.ScrollBar2, &QScrollBar::sliderReleased, this, [this] {
        runGuarded(
            [this] { ScrollBar2Scroll(ScrollCode::EndScroll, form.ScrollBar2->sliderPosition()); });
    });

    wire(form.UpDown1, &UpDown::clicked, &TMain1::UpDown1Click);
    wire(form.BitBtn1, &QPushButton::clicked, &TMain1::BitBtn1Click);
    for (QWidget* clickable :
         {static_cast<QWidget*>(form.Panel3), static_cast<QWidget*>(form.Panel4),
          static_cast<QWidget*>(form.StaticText1)})
        clickable->installEventFilter(this);
}

void TMain1::scrollBarAction(QScrollBar& bar, int action,
                             void (TMain1::*handler)(ScrollCode, int)) {
    // The action has moved the slider position but not yet the value: the rebuild reads
    // the slider position. A move with the thumb held is a drag, which ends when the thumb
    // is let go (sliderReleased). Everything else (arrows, page clicks, keys, the wheel) is
    // one step that is a whole scroll by itself, as the end of scroll follows each step.
    const bool dragging = action == QAbstractSlider::SliderMove && bar.isSliderDown();
    (this->*handler)(dragging ? ScrollCode::Position : ScrollCode::EndScroll, bar.sliderPosition());
}

void TMain1::setUpColorDialog() {
    // The custom colours are the dialog's own: Qt would keep them in a file of its own.
    platform::discardToolkitSettings();
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, toQColor(kCustomColors[i]));
}

QColorDialog& TMain1::colorDialog() {
    // Made at its first use: most cycles never choose a colour.
    if (!ColorDialog1) {
        ColorDialog1 = new QColorDialog(this);
        ColorDialog1->setObjectName("ColorDialog1");
        // Qt's colour dialog always shows its custom colours; there is no closed form to keep.
        ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);
    }
    return *ColorDialog1;
}

void TMain1::setUpPreview() {
    form.Image1->move(0, 0);
    form.ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.ScrollBox1->setWidgetResizable(false);
}

bool TMain1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && watched == form.ComboBox1->view() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        // The open printer list closes itself on Esc but leaves the key free for shortcuts,
        // and the dialog's Esc would close the dialog as well: the key is the list's alone.
        event->accept();
        return false;
    }
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (release && watched == form.Button1) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->globalPosition().toPoint();
        runGuarded([this, at] { Button1MouseUp(at); });
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == form.PageControl1 || watched == form.PageControl1->tabBar())) {
        // The page changes on the press: let it, then note the page now active.
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        runGuarded([this] { PageControl1MouseDown(); });
        return true;
    }
    if (release) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            widget->rect().contains(mouse->position().toPoint())) {
            const std::pair<QObject*, void (TMain1::*)()> clickables[] = {
                {form.Panel3, &TMain1::Panel3Click},
                {form.Panel4, &TMain1::Panel4Click},
                {form.StaticText1, &TMain1::StaticText1Click},
                {form.StaticText2, &TMain1::StaticText2Click},
                {form.StaticText3, &TMain1::StaticText3Click},
                {form.StaticText7, &TMain1::StaticText7Click},
                {form.Image2, &TMain1::Image2Click}};
            for (const auto& [clickable, handler] : clickables)
                if (watched == clickable)
                    runGuarded([this, handler = handler] { (this->*handler)(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMain1::RebuildPicture() {
    if (!AdjustmentsLive)
        return;
    platform::BusyPointer busy;
    scrollPreviewToOrigin();
    pictures_.rebuild(gatherRebuildOptions());
    ++rebuildCount_;
    showShownPicture();
    repaint();
}

RebuildOptions TMain1::gatherRebuildOptions() const {
    RebuildOptions o;
    o.framed = form.CheckBox6->isChecked();
    o.frameSize = setupOptions().FrameSize;
    o.red = form.CheckBox7->isChecked();
    o.green = form.CheckBox8->isChecked();
    o.blue = form.CheckBox9->isChecked();
    // The slider position: inside a scroll-bar action it is already the new one.
    o.brightnessEnabled = form.ScrollBar1->isEnabled();
    o.brightness = form.ScrollBar1->sliderPosition();
    o.contrastEnabled = form.ScrollBar2->isEnabled();
    o.contrast = form.ScrollBar2->sliderPosition();
    o.inverted = form.CheckBox3->isChecked();
    o.grayed = form.CheckBox1->isChecked();
    o.colorSwap = form.CheckBox4->isChecked();
    o.color1 = swatchColor(*form.Panel3);
    o.color2 = swatchColor(*form.Panel4);
    o.mirrored = form.CheckBox5->isChecked();
    return o;
}

void TMain1::showShownPicture() {
    // Converted part by part as the preview paints it: a cycle without a dialog never
    // converts it, one with a dialog only what the preview box shows.
    const Picture& shown = pictures_.shown();
    form.Image1->setPicture(QSize(shown.width(), shown.height()), [this](const QRect& part) {
        return platform::toQImage(pictures_.shown(), part);
    });
}

void TMain1::scrollPreviewToOrigin() {
    form.ScrollBox1->horizontalScrollBar()->setValue(0);
    form.ScrollBox1->verticalScrollBar()->setValue(0);
}

void TMain1::CheckBox1Click() {
    const bool checked = form.CheckBox1->isChecked();
    setupOptions().Grayed = checked;
    form.CheckBox2->setEnabled(!checked);
    RebuildPicture();
}

void TMain1::CheckBox2Click() {
    const bool checked = form.CheckBox2->isChecked();
    setupOptions().Monochrom = checked;
    for (QWidget* control :
         {static_cast<QWidget*>(form.CheckBox1), static_cast<QWidget*>(form.ScrollBar1),
          static_cast<QWidget*>(form.ScrollBar2), static_cast<QWidget*>(form.Button1)})
        control->setEnabled(!checked);
    pictures_.parameters().colorDepth = colorDepthFor(checked, pictures_.source());
    RebuildPicture();
}

void TMain1::CheckBox3Click() {
    setupOptions().Inverted = form.CheckBox3->isChecked();
    RebuildPicture();
}

void TMain1::CheckBox4Click() {
    setupOptions().ColorSwap = form.CheckBox4->isChecked();
    RebuildPicture();
}

void TMain1::CheckBox5Click() {
    setupOptions().Mirrored = form.CheckBox5->isChecked();
    RebuildPicture();
}

void TMain1::CheckBox6Click() {
    setupOptions().Framed = form.CheckBox6->isChecked();
    RebuildPicture();
}

void TMain1::CheckBox7Click() {
    RebuildPicture();
}

void TMain1::CheckBox8Click() {
    RebuildPicture();
}

void TMain1::CheckBox9Click() {
    RebuildPicture();
}

void TMain1::storeScrollPosition(ScrollCode code, int position, int32_t& option, QLabel& text) {
    option = position;
    text.setText(QString::number(position));
    if (code == ScrollCode::EndScroll)
        RebuildPicture();
}

void TMain1::ScrollBar1Scroll(ScrollCode code, int position) {
    storeScrollPosition(code, position, setupOptions().Brightness, *form.StaticText4);
}

void TMain1::ScrollBar2Scroll(ScrollCode code, int position) {
    storeScrollPosition(code, position, setupOptions().Contrast, *form.StaticText5);
}

void TMain1::frameWidthChanged(int width) {
    setupOptions().FrameSize = width;
    form.StaticText1->setText(QString::number(width));
    if (form.CheckBox6->isChecked())
        RebuildPicture();
}

void TMain1::UpDown1Click() {
    frameWidthChanged(form.UpDown1->position());
}

void TMain1::StaticText1Click() {
    form.UpDown1->setPosition(1);
    frameWidthChanged(1);
}

void TMain1::chooseSwatchColor(QWidget& swatch, int32_t& option) {
    QColorDialog& dialog = colorDialog();
    dialog.setCurrentColor(toQColor(swatchColor(swatch)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Color chosen = fromQColor(dialog.selectedColor());
    setSwatchColor(swatch, chosen);
    option = int32_t(chosen);
}

void TMain1::Panel3Click() {
    chooseSwatchColor(*form.Panel3, setupOptions().Color1);
}

void TMain1::Panel4Click() {
    chooseSwatchColor(*form.Panel4, setupOptions().Color2);
}

void TMain1::BitBtn1Click() {
    for (QScrollBar* bar : {form.ScrollBar1, form.ScrollBar2})
        bar->setValue(0);
    form.StaticText4->setText("0");
    form.StaticText5->setText("0");
    for (QCheckBox* mask : {form.CheckBox7, form.CheckBox8, form.CheckBox9})
        mask->setChecked(true); // one that changes rebuilds at once
    setupOptions().Brightness = 0;
    setupOptions().Contrast = 0;
    resetBuildParameters(pictures_.parameters(), pictures_.source(), form.CheckBox2->isChecked());
    RebuildPicture();
}

void TMain1::checkKeyFunctionItem() {
    QAction* const items[] = {form.Hotkeyfunc1, form.Hotkeyfunc2, form.Hotkeyfunc3,
                              form.Hotkeyfunc4, form.Hotkeyfunc5, form.HotKeyFunc6};
    const int32_t function = setupOptions().Hotkeyfunction;
    if (function >= 0 && function <= 5)
        items[function]->setChecked(true);
}

void TMain1::setKeyChoiceFromOptions() {
    const int32_t key = setupOptions().Hotkey;
    form.HotKeyDef4->setText(QString::fromStdString(customKeyCaption(key)));
    keyChoiceItem(key)->setChecked(true);
    if (key == kPrintScreenKey)
        DisarmHotkeys(); // the platform keeps its own Print key while the dialog is open
}

void TMain1::CaptureAtCreation() {
    const SetupOptions& options = setupOptions();
    CaptureChoices choices;
    choices.cursor = options.Cursor;
    choices.clientArea = form.ClientArea1->isChecked(); // it mirrors the option
    choices.hotkeyFunction = options.Hotkeyfunction;
    choices.blackAndWhite = form.CheckBox2->isChecked();
    choices.captureWindow = CaptureWindow;
    choices.openedFromTray = OpenedFromTray;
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
    return CaptureState{pictures_.sourceForGrab(), screenArea_, AdjustmentsLive,
                        setupOptions().AutoSaveNumber};
}

CaptureHooks TMain1::captureHooks() {
    CaptureHooks hooks;
    hooks.grabRectangle = [this] { return GrabRectangleAtOnce(); };
    // The window manager frames and maps the window while the picture is copied and built;
    // a picture saved during the creation is saved before the dialog shows.
    const bool savesNow = IsSavingFunction(setupOptions().Hotkeyfunction) && !OpenedFromTray;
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
    if (platform::clientPlacesWindows()) {
        setupOptions().PositionY = y();
        setupOptions().PositionX = x();
    }
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame != client)
        lastFrameMargins =
            QMargins(client.left() - frame.left(), client.top() - frame.top(),
                     frame.right() - client.right(), frame.bottom() - client.bottom());
    done(QDialog::Accepted);
}

void TMain1::FormDestroy() {
    pictures_ = WorkingPictures(); // the source, build and shown pictures freed
    ArmHotkeys();
    SaveSetupOptions();
    QCoreApplication::processEvents();
    pause(kDestroyPauseMs);
}

void TMain1::pause(int milliseconds) {
    if (platform::hasService<platform::System>())
        platform::systemService().sleep(milliseconds);
}

std::string TMain1::selectedPrinterEntry() const {
    const int index = form.ComboBox1->currentIndex();
    return index < 0 ? std::string() : toUtf8(form.ComboBox1->itemText(index));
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
    // Without a system service (a test's dialog), the memory line keeps its design text.
    const auto memory = platform::hasService<platform::System>()
                            ? platform::systemService().memoryStatus()
                            : std::nullopt;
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

void TMain1::placePreview() {
    if (previewFits_)
        return;
    form.Image1->fitToPicture();
    const QSize box = form.ScrollBox1->viewport()->size();
    const QSize image = form.Image1->size();
    const int x = previewOffset(box.width(), image.width());
    const int y = previewOffset(box.height(), image.height());
    // A picture larger than the box keeps the place its scrolling gives it.
    const QPoint scrolled = form.Image1->pos();
    const QPoint wanted(x > 0 ? x : std::min(scrolled.x(), 0),
                        y > 0 ? y : std::min(scrolled.y(), 0));
    if (form.Image1->pos() != wanted)
        form.Image1->move(wanted);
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
    TTray1::About1Click();
}

void TMain1::Image2Click() {
    TTray1::About1Click();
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
    if (Tray1)
        Tray1->NoDialog1->setChecked(checked);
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

void TMain1::Button1MouseUp(const QPoint& globalPosition) {
    PopupMenu1->popup(globalPosition);
}

void TMain1::PopupMenu1Popup() {
    // Items once disabled stay so; a new dialog starts with all of them enabled.
    if (const std::optional<int> first = firstDisabledDepthItem(displayFormat().depth))
        for (int i = *first; i < 7; ++i)
            ColorDepthItems[i]->setEnabled(false);
}

void TMain1::chooseColorDepth(int item) {
    pictures_.parameters().colorDepth = kColorDepthItems[item].depth;
    RebuildPicture();
}

void TMain1::Coldepth1Click() {
    chooseColorDepth(0);
}

void TMain1::Coldepth2Click() {
    chooseColorDepth(1);
}

void TMain1::Coldepth3Click() {
    chooseColorDepth(2);
}

void TMain1::Coldepth4Click() {
    chooseColorDepth(3);
}

void TMain1::Coldepth5Click() {
    chooseColorDepth(4);
}

void TMain1::Coldepth6Click() {
    chooseColorDepth(5);
}

void TMain1::ColDepth7Click() {
    chooseColorDepth(6);
}

int TMain1::askDimension(const char* caption, const char* prompt, int size, int maximum) {
    const std::string proposed = dimensionDefault(size, maximum);
    // Asked again, without a message, until the answer is a number in range.
    for (;;)
        if (const auto value =
                parseDimension(platform::ui().inputBox(caption, prompt, proposed), maximum))
            return *value;
}

void TMain1::Button2Click() {
    const Picture& source = pictures_.source();
    const int width = askDimension("Neue Bildbreite eingeben ", "Breite eingeben ( 16-1280 )",
                                   source.width(), kMaxWidth);
    const int height = askDimension("Neue Bildhöhe eingeben ", "Höhe eingeben ( 16-1024 )",
                                    source.height(), kMaxHeight);
    pictures_.parameters().width = width;
    pictures_.parameters().height = height;
    RebuildPicture();
}

void TMain1::setPreviewMode(bool fit) {
    previewFits_ = fit;
    const Qt::ScrollBarPolicy bars = fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    form.ScrollBox1->setHorizontalScrollBarPolicy(bars);
    form.ScrollBox1->setVerticalScrollBarPolicy(bars);
    form.Image1->setAutoSize(!fit);
    if (fit) {
        form.Image1->move(0, 0);
        form.Image1->resize(form.ScrollBox1->viewport()->size());
    }
    form.Image1->setStretch(fit);
}

void TMain1::Image1Click() {
    setPreviewMode(!previewFits_);
    repaint();
}

void TMain1::ComboBox1Change() {
    setupOptions().Printer = toUtf8(form.ComboBox1->currentText());
}

void TMain1::UpDown2Click() {
    form.StaticText2->setText(QString::number(form.UpDown2->position()));
    setupOptions().Copies = form.UpDown2->position();
}

void TMain1::StaticText2Click() {
    form.StaticText2->setText("1");
    form.UpDown2->setPosition(1);
    setupOptions().Copies = 1;
}

void TMain1::RadioButton2Click() {
    setupOptions().Portrait = true;
    setupOptions().Landscape = false;
}

void TMain1::RadioButton1Click() {
    setupOptions().Landscape = true;
    setupOptions().Portrait = false;
}

void TMain1::CheckBox10Click() {
    setupOptions().Centered = form.CheckBox10->isChecked();
}

void TMain1::CheckBox11Click() {
    setupOptions().Proportion = form.CheckBox11->isChecked();
}

void TMain1::RadioButton3Click() {
    setupOptions().FullPage = true;
    setupOptions().Scaled = false;
}

void TMain1::RadioButton4Click() {
    setupOptions().Scaled = true;
    setupOptions().FullPage = false;
}

void TMain1::ScrollBar4Scroll(int position) {
    form.StaticText3->setText(QString::number(position) + " %");
    setupOptions().ScaleSize = position;
}

void TMain1::StaticText3Click() {
    form.StaticText3->setText("100 %");
    form.ScrollBar4->setValue(100);
    setupOptions().ScaleSize = 100;
}

void TMain1::CheckBox13Click() {
    setupOptions().Date = form.CheckBox13->isChecked();
}

void TMain1::CheckBox14Click() {
    setupOptions().Note = form.CheckBox14->isChecked();
}

void TMain1::CheckBox15Click() {
    setupOptions().Info = form.CheckBox15->isChecked();
}

void TMain1::UpDown3Click() {
    form.StaticText7->setText(QString::number(form.UpDown3->position()));
    setupOptions().BMargin = form.UpDown3->position();
}

void TMain1::StaticText7Click() {
    form.StaticText7->setText("0");
    form.UpDown3->setPosition(0);
    setupOptions().BMargin = 0;
}

void TMain1::SpeedButton7Click() {
    // As the print routine chooses: "Default Printer" or no entry means the system's
    // default, any other entry the printer at its place in the platform's list.
    const std::string printer = printerForEntry(selectedPrinterEntry());
    pause(kPrinterSetupPauseMs);
    if (platform::hasService<platform::Printing>())
        platform::printing().showPrinterSetup(printer);
}

void TMain1::chooseKey(QAction* item, int32_t key) {
    item->setChecked(true);
    setupOptions().Hotkey = key;
    ArmHotkeys();
}

void TMain1::HotkeyDef1Click() {
    chooseKey(form.HotkeyDef1, kPrintScreenKey);
}

void TMain1::HotKeyDef2Click() {
    chooseKey(form.HotKeyDef2, kKeypad5Key);
}

void TMain1::HotKeyDef3Click() {
    chooseKey(form.HotKeyDef3, kF12Key);
}

void TMain1::HotKeyDef4Click() {
    {
        THotkeyquery1 query(this);
        query.exec();
    }
    const int32_t key = setupOptions().Hotkey;
    form.HotKeyDef4->setText(QString::fromStdString(customKeyCaption(key)));
    if (isPresetKey(key)) {
        // Nothing changed: the check mark that the menu moved goes back to the preset.
        keyChoiceItem(key)->setChecked(true);
        return;
    }
    form.HotKeyDef4->setChecked(true);
    ArmHotkeys();
}

QAction* TMain1::keyChoiceItem(int32_t key) const {
    switch (key) {
    case kPrintScreenKey:
        return form.HotkeyDef1;
    case kKeypad5Key:
        return form.HotKeyDef2;
    case kF12Key:
        return form.HotKeyDef3;
    default:
        return form.HotKeyDef4;
    }
}

void TMain1::chooseKeyFunction(QAction* item, int32_t function) {
    item->setChecked(true);
    setupOptions().Hotkeyfunction = function;
    ArmHotkeys();
}

void TMain1::Hotkeyfunc1Click() {
    chooseKeyFunction(form.Hotkeyfunc1, 0);
}

void TMain1::Hotkeyfunc2Click() {
    chooseKeyFunction(form.Hotkeyfunc2, 1);
}

void TMain1::Hotkeyfunc3Click() {
    chooseKeyFunction(form.Hotkeyfunc3, 2);
    AskAutoSaveName();
}

void TMain1::Hotkeyfunc4Click() {
    chooseKeyFunction(form.Hotkeyfunc4, 3);
    AskAutoSaveName();
}

void TMain1::Hotkeyfunc5Click() {
    chooseKeyFunction(form.Hotkeyfunc5, 4);
}

void TMain1::HotKeyFunc6Click() {
    chooseKeyFunction(form.HotKeyFunc6, 5);
    AskAutoSaveName();
}
