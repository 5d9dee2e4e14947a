// The About box: the program's name and notices, shown modally over everything.
#pragma once

#include "ui_About.h"

#include <QDialog>

/// Created for one showing; "OK" closes it with the result OK.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    /// The form's components by their designer names.
    Ui::TAboutBox form;
};
