// Widths that let a small window's title and texts show whole in the window manager's frame.
#pragma once

#include <QString>

class QFont;
class QWidget;

namespace kapturix {

/// The width a title bar needs for `title` beside the window's icon and frame buttons. Window
/// managers draw the title in a bold font of their own, which the program cannot read; the
/// bold form of the application's font stands in for it. Some (openbox) draw minimise,
/// maximise and close on every frame, also where the window asks for the close box only, so
/// the room of all three and the icon is kept, each a square as high as the title text with a
/// gap.
int titleBarWidth(const QString& title);

/// The width `text` takes in one line in `font`, with the few pixels a label keeps free at
/// either end.
int lineWidth(const QString& text, const QFont& font);

/// Widens a fixed-size window to `width` when it is narrower, keeping it fixed in size and
/// centred where it was; a wide enough window stays as it is.
void widenFixedWindow(QWidget& window, int width);

} // namespace kapturix
