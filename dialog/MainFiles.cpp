// The capture dialog's picture file commands: save as, load, default extension, automatic save.
#include "dialog/Main.h"

#include <QFileDialog>

void TMain1::setUpFileDialogs() {
    SavePictureDialog1 = new QFileDialog(this);
    SavePictureDialog1->setObjectName("SavePictureDialog1");
    OpenPictureDialog1 = new QFileDialog(this);
    OpenPictureDialog1->setObjectName("OpenPictureDialog1");
}

void TMain1::setFileDialogFolders() {}

void TMain1::checkDefaultExtensionItem() {}

void TMain1::SavePicture1Click() {}

void TMain1::SpeedButton1Click() {
    SavePicture1Click();
}

void TMain1::LoadPicture1Click() {}

void TMain1::SpeedButton2Click() {
    LoadPicture1Click();
}

void TMain1::Dext1Click() {}
void TMain1::Dext2Click() {}
void TMain1::Dext3Click() {}
void TMain1::Dext4Click() {}
void TMain1::Dext5Click() {}

void TMain1::SavePictureFile(const std::string& /*name*/, int32_t /*number*/) {}

void TMain1::AskAutoSaveName() {}
