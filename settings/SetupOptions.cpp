// The settings record, its defaults and its load, save and clean-up.
#include "settings/SetupOptions.h"

#include "platform/System.h"
#include "platform/Ui.h"
#include "settings/SettingsStore.h"

#include <iostream>

namespace kapturix {

// Keeps one settings record in memory and moves it between there and the settings store through
// three tables that pair a value name with a member of the record. Loading starts from the
// defaults and overwrites them table by table; a missing key or an unreadable value ends in a
// save, which writes the record as it stands at that moment. Saving opens the key, writes through
// the same tables and learns of a failed write only when it closes the key. Purging also rebuilds
// the key from memory, so the record has to be loaded before either is called.
const char* const kDefaultTextInfo = "Kapturix® v4.00 - ein Programm von Ostrowind";
const char* const kSetupKey = "SOFTWARE\\Ostrowind\\Kapturix_V4_Final\\Setup";
const char* const kMakerKey = "SOFTWARE\\Ostrowind";
const char* const kNotDefined = "- Not Defined -";
const char* const kSaveFailedText = "Die Einstellungen konnten nicht gespeichert werden";

namespace {

using settings::ReadResult;
using settings::SettingsStore;

// The member pointer lets one loop serve all fields of a type: `options.*field.member` is the
// field itself, for reading and for writing. The name is the key to data already stored, so
// changing it makes the old value read as Missing.
template <class T> struct StoredField {
    const char* name;
    T SetupOptions::*member;
};

// The stored fields in the order they are read and written.
constexpr StoredField<bool> kFlags[] = {
    {"Grayed", &SetupOptions::Grayed},     {"Monochrom", &SetupOptions::Monochrom},
    {"Inverted", &SetupOptions::Inverted}, {"ColorSwap", &SetupOptions::ColorSwap},
    {"Mirrored", &SetupOptions::Mirrored}, {"Framed", &SetupOptions::Framed},
    {"Sound", &SetupOptions::Sound},       {"ClientArea", &SetupOptions::ClientArea},
    {"Portrait", &SetupOptions::Portrait}, {"Landscape", &SetupOptions::Landscape},
    {"Centered", &SetupOptions::Centered}, {"Proportion", &SetupOptions::Proportion},
    {"Scaled", &SetupOptions::Scaled},     {"Date", &SetupOptions::Date},
    {"Note", &SetupOptions::Note},         {"Info", &SetupOptions::Info},
    {"Cursor", &SetupOptions::Cursor},     {"CloseDialog", &SetupOptions::CloseDialog},
    {"Direct", &SetupOptions::Direct},     {"FullPage", &SetupOptions::FullPage},
    {"AutoCopy", &SetupOptions::AutoCopy}, {"Confirm", &SetupOptions::Confirm},
};

// Order matters, because loading stops at the first number it cannot read. If "Copies" is missing,
// Hotkey to Contrast hold stored values, while Copies, the later numbers and all texts keep their
// defaults, and the save that follows stores that mix. A number newly added here is Missing in an
// older store and has the same effect.
constexpr StoredField<int32_t> kNumbers[] = {
    {"Hotkey", &SetupOptions::Hotkey},         {"Hotkeyfunction", &SetupOptions::Hotkeyfunction},
    {"Brightness", &SetupOptions::Brightness}, {"Contrast", &SetupOptions::Contrast},
    {"Copies", &SetupOptions::Copies},         {"PositionX", &SetupOptions::PositionX},
    {"PositionY", &SetupOptions::PositionY},   {"ScaleSize", &SetupOptions::ScaleSize},
    {"FrameSize", &SetupOptions::FrameSize},   {"Delay", &SetupOptions::Delay},
    {"CustomW", &SetupOptions::CustomW},       {"CustomH", &SetupOptions::CustomH},
    {"DefExt", &SetupOptions::DefExt},         {"Color1", &SetupOptions::Color1},
    {"Color2", &SetupOptions::Color2},         {"BMargin", &SetupOptions::BMargin},
};

constexpr StoredField<std::string> kTexts[] = {
    {"Printer", &SetupOptions::Printer},       {"LoadFolder", &SetupOptions::LoadFolder},
    {"SaveFolder", &SetupOptions::SaveFolder}, {"MSaveFolder", &SetupOptions::MSaveFolder},
    {"TextInfo", &SetupOptions::TextInfo},
};

/// Reads the stored fields in order into `options`; false at the first value that cannot
/// be read, leaving it and every later field as they were.
bool readStoredFields(SettingsStore& store, SetupOptions& options) {
    for (const auto& field : kFlags)
        if (store.readFlag(field.name, options.*field.member) != ReadResult::Ok)
            return false;
    for (const auto& field : kNumbers)
        if (store.readNumber(field.name, options.*field.member) != ReadResult::Ok)
            return false;
    for (const auto& field : kTexts) {
        const ReadResult result = store.readText(field.name, options.*field.member);
        // Clearing matters for TextInfo, whose default is not empty: without it a missing footer
        // would come back as the default text. Loading goes on and still counts as complete; a
        // text of the wrong type stops it.
        if (result == ReadResult::Missing)
            (options.*field.member).clear(); // a missing text reads as empty
        else if (result != ReadResult::Ok)
            return false;
    }
    return true;
}

/// A save that did not reach the store goes to standard error, for a resident started from
/// a terminal or a session log, and to the error box for the user at the screen.
void reportSaveFailure(const std::string& failure) {
    const std::string text = saveFailureText(failure);
    std::string line = text;
    // The box keeps its line break, the log gets a single line. The replacement holds no "\r\n",
    // so searching again from the same position finds the next break and the loop ends.
    for (size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at))
        line.replace(at, 2, " - ");
    std::cerr << "kapturix: " << line << std::endl;
    platform::ui().showError(text);
}

std::string orNotDefined(std::string name) {
    return name.empty() ? kNotDefined : name;
}

} // namespace

SetupOptions& setupOptions() {
    // Built on the first call with the zeros and false of the struct, not with the defaults:
    // before LoadSetupOptions() runs, ScaleSize is 0 rather than 100.
    static SetupOptions options;
    return options;
}

SetupOptions defaultSetupOptions() {
    SetupOptions o; // every flag false, every number 0, every text empty
    o.Hotkey = 44;
    o.Copies = 1;
    o.ScaleSize = 100;
    o.FrameSize = 1;
    o.Delay = 2;
    // This number and OptionsPage are in no table, so each load sets them back to 1.
    o.AutoSaveNumber = 1;
    o.OptionsPage = 1;
    o.CustomW = 64;
    o.CustomH = 64;
    o.DefExt = 2;
    o.Color1 = 0;
    o.Color2 = 0xFFFFFF;
    o.Sound = true;
    o.Portrait = true;
    o.Centered = true;
    o.Proportion = true;
    o.Scaled = true;
    o.AutoCopy = true;
    o.TextInfo = kDefaultTextInfo;
    o.Printer = "Default Printer";
    return o;
}

void LoadSetupOptions() {
    SetupOptions& options = setupOptions();
    // Replaces the whole record, the run-time texts included, so FillRunTimeTexts() has to run
    // after a load.
    options = defaultSetupOptions();
    SettingsStore& store = settings::settingsStore();
    if (!store.keyExists(kSetupKey)) {
        SaveSetupOptions();
        return;
    }
    // keyExists() is also true when just a key below this one exists, so opening can still fail.
    // The record then holds pure defaults, and those are what gets saved.
    if (!store.openKey(kSetupKey, false)) {
        SaveSetupOptions();
        return;
    }
    const bool complete = readStoredFields(store, options);
    // The store holds one key open at a time, and SaveSetupOptions() opens this same key again, so
    // it is closed first.
    store.closeKey();
    if (!complete)
        SaveSetupOptions();
}

void SaveSetupOptions() {
    const SetupOptions& options = setupOptions();
    SettingsStore& store = settings::settingsStore();
    if (!store.openKey(kSetupKey, true)) {
        reportSaveFailure(store.lastFailure());
        return;
    }
    for (const auto& field : kFlags)
        store.writeFlag(field.name, options.*field.member);
    for (const auto& field : kNumbers)
        store.writeNumber(field.name, options.*field.member);
    for (const auto& field : kTexts)
        store.writeText(field.name, options.*field.member);
    // The write calls return nothing, so this result is the one place where a failed write shows.
    if (!store.closeKey())
        reportSaveFailure(store.lastFailure());
}

std::string saveFailureText(const std::string& failure) {
    // With an empty failure the message is the first line alone, without a trailing line break.
    return std::string(kSaveFailedText) + (failure.empty() ? "" : "\r\n" + failure);
}

void PurgeMakerKey() {
    platform::Ui& ui = platform::ui();
    ui.beep(platform::Beep::Question);
    if (!ui.confirm(std::string("Die Registry von alten") + "\r" +
                    "Kapturix® Versionen bereinigen ?"))
        return;
    settings::settingsStore().deleteKey(kMakerKey);
    // kSetupKey lies below kMakerKey and has just been deleted with it; writing the record from
    // memory brings the current settings back.
    SaveSetupOptions();
    ui.information("Registry wurde bereinigt");
}

void FillRunTimeTexts() {
    platform::System& system = platform::systemService();
    SetupOptions& options = setupOptions();
    // An empty answer from the system service is what counts as not available.
    options.UserName = orNotDefined(system.userName());
    options.ComputerName = orNotDefined(system.computerName());
    options.SystemText = orNotDefined(system.systemText());
}

} // namespace kapturix
