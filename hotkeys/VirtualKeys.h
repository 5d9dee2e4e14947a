// The one table between Windows virtual-key codes, as the settings store keys, and X keysyms.
#pragma once

#include <cstdint>
#include <vector>

namespace kapturix {

/// The keysyms a key of this virtual-key code can produce, the usual one first (a letter's
/// lower case, a keypad digit's digit). Empty for a code that names no key.
std::vector<uint32_t> keysymsForVirtualKey(int32_t virtualKey);

/// The virtual-key code of a keysym, as the other desktop reports the key that produced it:
/// a keypad key without Num Lock gives the code of the navigation key it then acts as
/// (keypad 5 gives 12, Clear). 0 for a keysym that has no code.
int32_t virtualKeyForKeysym(uint32_t keysym);

/// Every virtual-key code the table knows, ascending.
std::vector<int32_t> knownVirtualKeys();

} // namespace kapturix
