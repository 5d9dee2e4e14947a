// The capture dialog's print options: the printer, size, position, footer and copies.
#include "dialog/Main.h"

#include "capture/CaptureSequence.h"
#include "capture/GetRectangle.h"
#include "dialog/MainConversions.h"
#include "platform/Printing.h"
#include "platform/Screen.h"
#include "print/PrintPicture.h"
#include "print/PrinterList.h"
#include "settings/SetupOptions.h"
#include "widgets/Trace.h"

#include <QAbstractItemView>
#include <QScrollBar>

#include <cmath>
#include <stdexcept>
#include <utility>

using namespace kapturix;

namespace {

constexpr int kPrinterSetupPauseMs = 100;

} // namespace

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

void TMain1::fillPrinterList() {
    const SetupOptions& options = setupOptions();
    setSwatchColor(*form.Panel3, Color(options.Color1));
    setSwatchColor(*form.Panel4, Color(options.Color2));
    // The printers kept since the last dialog now, those CUPS names once it has answered.
    PrinterList& printers = host_.printerList();
    showPrinterEntries();
    printers.watch(this, [this] { showPrinterEntries(); });
    printers.refresh();
}

void TMain1::showPrinterEntries() {
    form.ComboBox1->clear();
    const std::vector<std::string> entries = printerListEntries(host_.printerList().names());
    for (const std::string& entry : entries)
        form.ComboBox1->addItem(fromUtf8(entry));
    // Each equal entry is selected in turn, so the last one stays; none equal, none selected.
    // The stored printer is the user's last choice, so a list shown again keeps it.
    form.ComboBox1->setCurrentIndex(-1);
    const QString printer = fromUtf8(setupOptions().Printer);
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        if (form.ComboBox1->itemText(i) == printer)
            form.ComboBox1->setCurrentIndex(i);
    std::string traced = "printers";
    for (const std::string& entry : entries)
        traced += (traced.size() > 8 ? ", " : " ") + entry;
    const std::string selected = selectedPrinterEntry();
    traceEvent(traced + "; selected " + (selected.empty() ? "none" : selected));
}

std::string TMain1::selectedPrinterEntry() const {
    const int index = form.ComboBox1->currentIndex();
    return index < 0 ? std::string() : toUtf8(form.ComboBox1->itemText(index));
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
    platform::printing().showPrinterSetup(printer);
}
