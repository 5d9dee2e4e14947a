// The resident form.
#include "app/Tray.h"

TTray1::TTray1(QObject* parent) : QObject(parent) {}
