// The resident form: the invisible main window of the program.
#pragma once

#include "platform/SingleInstance.h"

#include <QObject>

class TTray1 : public QObject {
    Q_OBJECT
public:
    explicit TTray1(QObject* parent = nullptr);
};
