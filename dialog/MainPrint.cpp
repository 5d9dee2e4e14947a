// The capture dialog's print action: the print page's choices handed to the print routine.
#include "dialog/Main.h"

#include "platform/Screen.h"
#include "print/PrintPicture.h"
#include "settings/SetupOptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScrollBar>

using namespace kapturix;

PrintChoices TMain1::gatherPrintChoices() const {
    const SetupOptions& options = setupOptions();
    PrintChoices c;
    c.printerEntry = selectedPrinterEntry();
    c.portrait = form.RadioButton2->isChecked();
    c.keepProportions = form.CheckBox11->isChecked();
    c.fullPage = form.RadioButton3->isChecked();
    c.scaled = form.RadioButton4->isChecked();
    c.scalePercent = form.ScrollBar4->value();
    c.centred = form.CheckBox10->isChecked();
    c.dateLine = form.CheckBox13->isChecked();
    c.infoLine = form.CheckBox15->isChecked();
    c.footerLine = form.CheckBox14->isChecked();
    c.footerText = options.TextInfo;
    c.computerName = options.ComputerName;
    c.userName = options.UserName;
    c.systemText = options.SystemText;
    c.closeAfterPrinting = options.CloseDialog;
    return c;
}

void TMain1::BitBtn2Click(QObject* /*sender*/) {
    // A print without the dialog follows its creation at once: the printer stored may be one
    // that CUPS has only just answered about.
    host_.printerList().bringUpToDate();
    PrintHooks hooks;
    hooks.showUnscaledPreview = [this] {
        setPreviewMode(false);
        scrollPreviewToOrigin();
    };
    hooks.wait = [](int milliseconds) { pause(milliseconds); };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.showInfo = [this](const std::string& text, int seconds) {
        host_.showInfo(text, seconds);
    };
    hooks.setProgress = [this](int position) { form.ProgressBar1->setValue(position); };
    hooks.copies = [] { return int(setupOptions().Copies); };
    hooks.currentDateTime = [] { return QDateTime::currentDateTime(); };
    hooks.closeDialog = [this] { close(); };
    hooks.repaintDialog = [this] { repaint(); };
    // Errors go to the caller: the button's and the menu's handlers show them in the error
    // box, the cycle driver's printing without a dialog drops them.
    PrintShownPicture(pictures_.shown(), gatherPrintChoices(), platform::screen().resolution(),
                      hooks);
}
