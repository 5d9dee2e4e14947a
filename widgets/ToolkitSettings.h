// The toolkit's own settings file, which the program does not keep.
#pragma once

namespace kapturix {

/// Makes Qt's own per-user settings go nowhere: neither read nor written. Qt's dialogs keep
/// state there (the colour dialog its custom colours, the file dialog its history) in
/// QtProject.conf of the configuration folder, but the program keeps no settings besides its
/// store. Call before a dialog is made; calling it again changes nothing.
void discardToolkitSettings();

} // namespace kapturix
