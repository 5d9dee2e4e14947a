// The capture dialog's creation, closing and destruction, its picture options and hotkey menus.
#include "dialog/Main.h"

#include "app/CycleFlags.h"
#include "app/HotKey.h"
#include "app/HotkeyRules.h"
#include "app/SetupOptions.h"
#include "app/Tray.h"
#include "capture/CaptureSequence.h"
#include "capture/ScreenGrab.h"
#include "platform/Screen.h"
#include "platform/System.h"
#include "platform/Ui.h"
#include "platform/qt/PictureImage.h"
#include "platform/qt/ToolkitSettings.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>

#include <cmath>

using namespace kapturix;

namespace {

constexpr int kDestroyPauseMs = 400;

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

TMain1::TMain1(QWidget* parent) : QDialog(parent) {
    form.setupUi(this);
    connect(form.Exit1, &QAction::triggered, this, &TMain1::Exit1Click);
    connect(form.HotkeyDef1, &QAction::triggered, this, &TMain1::HotkeyDef1Click);
    connect(form.HotKeyDef2, &QAction::triggered, this, &TMain1::HotKeyDef2Click);
    connect(form.HotKeyDef3, &QAction::triggered, this, &TMain1::HotKeyDef3Click);
    connect(form.HotKeyDef4, &QAction::triggered, this, &TMain1::HotKeyDef4Click);
    connect(form.Hotkeyfunc1, &QAction::triggered, this, &TMain1::Hotkeyfunc1Click);
    connect(form.Hotkeyfunc2, &QAction::triggered, this, &TMain1::Hotkeyfunc2Click);
    connect(form.Hotkeyfunc3, &QAction::triggered, this, &TMain1::Hotkeyfunc3Click);
    connect(form.Hotkeyfunc4, &QAction::triggered, this, &TMain1::Hotkeyfunc4Click);
    connect(form.Hotkeyfunc5, &QAction::triggered, this, &TMain1::Hotkeyfunc5Click);
    connect(form.HotKeyFunc6, &QAction::triggered, this, &TMain1::HotKeyFunc6Click);
    connect(form.GetPictureofKapturix1, &QAction::triggered, this,
            &TMain1::GetPictureofKapturix1Click);
    connectPictureOptions();
    setUpColorDialog();
    setUpFileDialogs();
    try {
        FormCreate();
    } catch (...) {
        // An error of the creation handler is shown, and the dialog goes on as far as its
        // creation got, so the user can undo the option that failed.
        platform::ui().showError(platform::currentErrorText());
    }
}

TMain1::~TMain1() {
    FormDestroy();
}

void TMain1::FormCreate() {
    screenArea_ = ReadScreenArea();
    form.Exit1->setShortcut(Qt::Key_Escape);
    addAction(form.Exit1); // the shortcut works from every control
    placeWindow();
    // AdjustmentsLive is still false: the handlers that fire store, but do not rebuild.
    setPictureOptionsFromSettings();
    setFileDialogFolders();
    checkKeyFunctionItem();
    checkDefaultExtensionItem();
    setUpPreview();
    setKeyChoiceFromOptions();
    pictures_ = WorkingPictures(); // the source and build pictures, empty
    CaptureAtCreation();
}

void TMain1::placeWindow() {
    SetupOptions& options = setupOptions();
    if (options.PositionX == 0 && options.PositionY == 0) {
        const QSize outer = frameGeometry().size();
        // Halves go to the even neighbour.
        options.PositionY = int32_t(std::nearbyint((screenArea_.height() - outer.height()) * 0.5));
        options.PositionX = int32_t(std::nearbyint((screenArea_.width() - outer.width()) * 0.5));
    }
    move(options.PositionX, options.PositionY);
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
        connect(box, &QCheckBox::toggled, this, handler);

    // A scroll bar's handler, unlike a check box's, answers the user only: a position set
    // from code (the settings at creation, "Zurück") leaves the option and its text alone.
    connect(form.ScrollBar1, &QScrollBar::actionTriggered, this, [this](int action) {
        scrollBarAction(*form.ScrollBar1, action, &TMain1::ScrollBar1Scroll);
    });
    connect(form.ScrollBar2, &QScrollBar::actionTriggered, this, [this](int action) {
        scrollBarAction(*form.ScrollBar2, action, &TMain1::ScrollBar2Scroll);
    });
    connect(form.ScrollBar1, &QScrollBar::sliderReleased, this,
            [this] { ScrollBar1Scroll(ScrollCode::EndScroll, form.ScrollBar1->sliderPosition()); });
    connect(form.ScrollBar2, &QScrollBar::sliderReleased, this,
            [this] { ScrollBar2Scroll(ScrollCode::EndScroll, form.ScrollBar2->sliderPosition()); });

    connect(form.UpDown1, &UpDown::clicked, this, &TMain1::UpDown1Click);
    connect(form.BitBtn1, &QPushButton::clicked, this, &TMain1::BitBtn1Click);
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
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName("ColorDialog1");
    // Qt's colour dialog always shows its custom colours; there is no closed form to keep.
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, toQColor(kCustomColors[i]));
}

void TMain1::setPictureOptionsFromSettings() {
    // Each box that changes runs its handler, which writes the same value back.
    const SetupOptions& options = setupOptions();
    form.CheckBox1->setChecked(options.Grayed);
    form.CheckBox2->setChecked(options.Monochrom);
    form.CheckBox3->setChecked(options.Inverted);
    form.CheckBox4->setChecked(options.ColorSwap);
    form.CheckBox5->setChecked(options.Mirrored);
    form.CheckBox6->setChecked(options.Framed);
    // The bars and the up-down keep to their ranges; the numbers show the stored values.
    form.ScrollBar1->setValue(options.Brightness);
    form.ScrollBar2->setValue(options.Contrast);
    form.UpDown1->setPosition(int16_t(options.FrameSize));
    form.StaticText1->setText(QString::number(options.FrameSize));
    form.StaticText4->setText(QString::number(options.Brightness));
    form.StaticText5->setText(QString::number(options.Contrast));
    setSwatchColor(*form.Panel3, Color(options.Color1));
    setSwatchColor(*form.Panel4, Color(options.Color2));
}

void TMain1::setUpPreview() {
    form.Image1->move(0, 0);
    form.ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.ScrollBox1->setWidgetResizable(false); // Image1 takes its picture's size, unstretched
    form.Image1->setScaledContents(false);
}

bool TMain1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            widget->rect().contains(mouse->position().toPoint())) {
            if (watched == form.Panel3)
                Panel3Click();
            else if (watched == form.Panel4)
                Panel4Click();
            else if (watched == form.StaticText1)
                StaticText1Click();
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
    const QPixmap pixmap = QPixmap::fromImage(platform::toQImage(pictures_.shown()));
    form.Image1->setPixmap(pixmap);
    form.Image1->resize(pixmap.size());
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
    // The button "Farbtiefe" follows the same rule once it is on the page.
    for (QWidget* control :
         {static_cast<QWidget*>(form.CheckBox1), static_cast<QWidget*>(form.ScrollBar1),
          static_cast<QWidget*>(form.ScrollBar2)})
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
    ColorDialog1->setCurrentColor(toQColor(swatchColor(swatch)));
    if (ColorDialog1->exec() != QDialog::Accepted)
        return;
    const Color chosen = fromQColor(ColorDialog1->selectedColor());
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
    choices.clientArea = options.ClientArea;
    choices.hotkeyFunction = options.Hotkeyfunction;
    choices.blackAndWhite = form.CheckBox2->isChecked();
    choices.captureWindow = CaptureWindow;
    choices.openedFromTray = OpenedFromTray;
    choices.autoSaveName = options.MSaveFolder;
    CaptureState state = captureState();
    CaptureAtDialogCreation(choices, state, captureHooks());
}

void TMain1::GetPictureofKapturix1Click() {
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
    return std::nullopt;
}

void TMain1::AutoCopyPicture() {}

void TMain1::BitBtn2Click(QObject* /*sender*/) {
    // The print routine joins here.
}

void TMain1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TMain1::reject() {
    close();
}

void TMain1::FormClose() {
    setupOptions().PositionY = y();
    setupOptions().PositionX = x();
    done(QDialog::Accepted);
}

void TMain1::FormDestroy() {
    ArmHotkeys();
    SaveSetupOptions();
    QCoreApplication::processEvents();
    if (platform::hasService<platform::System>())
        platform::systemService().sleep(kDestroyPauseMs);
}

void TMain1::Exit1Click() {
    close();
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
