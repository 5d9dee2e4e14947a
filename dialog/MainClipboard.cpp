// The capture dialog's clipboard, external editor and rectangle commands and the delay items.
#include "dialog/Main.h"

void TMain1::CopyPicturetoClipboard1Click() {}

void TMain1::PastePicturefromClipboard1Click() {}

void TMain1::EditPicture1Click() {}

void TMain1::GetRectangularArea1Click() {}

void TMain1::SpeedButton3Click() {
    CopyPicturetoClipboard1Click();
}

void TMain1::SpeedButton4Click() {
    PastePicturefromClipboard1Click();
}

void TMain1::SpeedButton5Click() {
    EditPicture1Click();
}

void TMain1::SpeedButton6Click() {
    GetRectangularArea1Click();
}

void TMain1::Seconds1Click() {}
void TMain1::Seconds2Click() {}
void TMain1::Seconds4Click() {}
void TMain1::Seconds6Click() {}
void TMain1::Seconds8Click() {}
void TMain1::Seconds10Click() {}
