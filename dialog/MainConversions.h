// Conversions the capture dialog's parts share: texts between UTF-8 and Qt, colours between
// 0x00BBGGRR values and Qt, and the colour swatches' colours.
#pragma once

#include "picture/PixelFormat.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <string>

namespace kapturix {

inline QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string toUtf8(const QString& text) {
    return text.toStdString();
}

inline QColor toQColor(Color c) {
    return QColor(colorRed(c), colorGreen(c), colorBlue(c));
}

inline Color fromQColor(const QColor& c) {
    return rgbColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

inline Color swatchColor(const QWidget& swatch) {
    return fromQColor(swatch.palette().color(QPalette::Window));
}

inline void setSwatchColor(QWidget& swatch, Color c) {
    QPalette palette = swatch.palette();
    palette.setColor(QPalette::Window, toQColor(c));
    swatch.setPalette(palette);
}

} // namespace kapturix
