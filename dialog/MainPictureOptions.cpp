// The capture dialog's picture options: brightness, contrast, colour masks, frame and swatches,
// the colour depth and dimensions, the preview and its rebuilds.
#include "dialog/Main.h"

#include "adjust/DepthAndDimensions.h"
#include "capture/CaptureSequence.h"
#include "capture/GetRectangle.h"
#include "capture/ScreenGrab.h"
#include "dialog/MainConversions.h"
#include "hotkeys/HotKey.h"
#include "picture/PictureImage.h"
#include "platform/Printing.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "settings/SetupOptions.h"
#include "widgets/ToolkitSettings.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>
#include <stdexcept>
#include <utility>

using namespace kapturix;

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
    discardToolkitSettings();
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
    if (!host_.cycle().AdjustmentsLive)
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
        return toQImage(pictures_.shown(), part);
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
