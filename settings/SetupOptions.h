// The record of all settings, its defaults, and its persistence in the settings store.
#pragma once

#include <cstdint>
#include <string>

namespace kapturix {

/// Every user choice of the program. The stored fields carry their value names in the
/// settings store; `AutoSaveNumber`, `OptionsPage`, `UserName`, `ComputerName` and
/// `SystemText` live for the run only. Texts are UTF-8.
struct SetupOptions {
    // Flags.
    bool Grayed = false;
    bool Monochrom = false;
    bool Inverted = false;
    bool ColorSwap = false;
    bool Mirrored = false;
    bool Framed = false;
    bool Sound = false;
    bool ClientArea = false;
    bool Portrait = false;
    bool Landscape = false;
    bool Centered = false;
    bool Proportion = false;
    bool Scaled = false;
    bool Date = false;
    bool Note = false;
    bool Info = false;
    bool Cursor = false;
    bool CloseDialog = false;
    bool Direct = false;
    bool FullPage = false;
    bool AutoCopy = false;
    bool Confirm = false; ///< set: end the program without asking

    // Numbers.
    int32_t Hotkey = 0; ///< Windows virtual-key code: 44 Print Screen, 101 keypad 5, 123 F12
    int32_t Hotkeyfunction = 0;
    int32_t Brightness = 0;
    int32_t Contrast = 0;
    int32_t Copies = 0;
    int32_t PositionX = 0;
    int32_t PositionY = 0;
    int32_t ScaleSize = 0;
    int32_t FrameSize = 0;
    int32_t Delay = 0;
    int32_t AutoSaveNumber = 0; ///< not stored; 1 at every start
    int32_t OptionsPage = 0;    ///< not stored
    int32_t CustomW = 0;
    int32_t CustomH = 0;
    int32_t DefExt = 0;
    int32_t Color1 = 0; ///< 0x00BBGGRR
    int32_t Color2 = 0; ///< 0x00BBGGRR
    int32_t BMargin = 0;

    // Texts.
    std::string Printer;
    std::string LoadFolder;
    std::string SaveFolder;
    std::string MSaveFolder;
    std::string TextInfo;
    std::string UserName;     ///< not stored
    std::string ComputerName; ///< not stored
    std::string SystemText;   ///< not stored
};

/// The program's one record (module-level state of the resident shell). Valid after
/// LoadSetupOptions(); read and written directly on the user-interface thread.
SetupOptions& setupOptions();

/// The record with every default set, as a start without stored settings has it
/// (the run-time texts empty).
SetupOptions defaultSetupOptions();

/// The default footer text.
extern const char* const kDefaultTextInfo;
/// The settings key below the current user's root.
extern const char* const kSetupKey;
/// The maker's key, removed whole by PurgeMakerKey().
extern const char* const kMakerKey;
/// Shown where the user or computer name cannot be had.
extern const char* const kNotDefined;
/// The first line of the message of a save that did not reach the store.
extern const char* const kSaveFailedText;

/// Fills setupOptions() from the settings store: defaults first, then the stored values in
/// order until one cannot be read; a missing key or a failed read rewrites the key.
/// Called once at start-up, before anything else reads the record. Reports nothing but a
/// failed rewrite (as SaveSetupOptions() does).
void LoadSetupOptions();
/// Writes every stored field in order, creating the key if needed. A save that does not
/// reach the store is reported on standard error and in the error box, naming the file and
/// the system's reason; the record stays as it is.
void SaveSetupOptions();
/// The message of a failed save: kSaveFailedText, then the store's `failure` on a line of
/// its own.
std::string saveFailureText(const std::string& failure);
/// Asks, and on Yes deletes the maker's key with every version's settings, writes this
/// version's key again from the record and says so.
void PurgeMakerKey();

/// Fills the run-time texts `UserName`, `ComputerName` and `SystemText` of setupOptions()
/// from the system service ("- Not Defined -" for a name it cannot deliver).
void FillRunTimeTexts();

} // namespace kapturix
