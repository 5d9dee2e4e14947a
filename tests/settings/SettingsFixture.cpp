// Shared set-up of the settings tests.
#include "tests/settings/SettingsFixture.h"

#include <sstream>

namespace kapturix::test {
namespace {

std::string valueName(const std::string& line) {
    // For "Copies"=dword:00000001 the second quote is at index 7, so 6 characters from index 1 are
    // taken: Copies. The line must start with a quote, and an escaped quote inside a name would
    // end the name early.
    return line.substr(1, line.find('"', 1) - 1);
}

} // namespace

// The section line is not included, so callers put kSetupSection in front before they build a
// file. Numbers are eight hexadecimal digits: ScaleSize 00000064 is 100 and Hotkey 0000002c is 44.
std::vector<std::string> defaultSetupLines() {
    return {
        R"("Grayed"=dword:00000000)",
        R"("Monochrom"=dword:00000000)",
        R"("Inverted"=dword:00000000)",
        R"("ColorSwap"=dword:00000000)",
        R"("Mirrored"=dword:00000000)",
        R"("Framed"=dword:00000000)",
        R"("Sound"=dword:00000001)",
        R"("ClientArea"=dword:00000000)",
        R"("Portrait"=dword:00000001)",
        R"("Landscape"=dword:00000000)",
        R"("Centered"=dword:00000001)",
        R"("Proportion"=dword:00000001)",
        R"("Scaled"=dword:00000001)",
        R"("Date"=dword:00000000)",
        R"("Note"=dword:00000000)",
        R"("Info"=dword:00000000)",
        R"("Cursor"=dword:00000000)",
        R"("CloseDialog"=dword:00000000)",
        R"("Direct"=dword:00000000)",
        R"("FullPage"=dword:00000000)",
        R"("AutoCopy"=dword:00000001)",
        R"("Confirm"=dword:00000000)",
        R"("Hotkey"=dword:0000002c)",
        R"("Hotkeyfunction"=dword:00000000)",
        R"("Brightness"=dword:00000000)",
        R"("Contrast"=dword:00000000)",
        R"("Copies"=dword:00000001)",
        R"("PositionX"=dword:00000000)",
        R"("PositionY"=dword:00000000)",
        R"("ScaleSize"=dword:00000064)",
        R"("FrameSize"=dword:00000001)",
        R"("Delay"=dword:00000002)",
        R"("CustomW"=dword:00000040)",
        R"("CustomH"=dword:00000040)",
        R"("DefExt"=dword:00000002)",
        R"("Color1"=dword:00000000)",
        R"("Color2"=dword:00ffffff)",
        R"("BMargin"=dword:00000000)",
        R"("Printer"="Default Printer")",
        R"("LoadFolder"="")",
        R"("SaveFolder"="")",
        R"("MSaveFolder"="")",
        R"("TextInfo"="Kapturix® v4.00 - ein Programm von Ostrowind")",
    };
}

// A blank line goes before each section and none after the last one, and all lines end in LF. The
// tests compare whole files byte for byte with this text, so the spacing here has to match what
// the store writes.
std::string regFile(const std::vector<std::vector<std::string>>& sections) {
    std::string text = "REGEDIT4\n";
    for (const auto& section : sections) {
        text += '\n';
        for (const auto& line : section)
            text += line + '\n';
    }
    return text;
}

// The list is taken by value, so the caller's list stays as it was and calls can be nested to
// change several values. The data is put in as it stands: a text needs its own quotes and escapes,
// as in "\"PDF\"".
std::vector<std::string> withValue(std::vector<std::string> lines, const std::string& name,
                                   const std::string& data) {
    // Section lines, comments and the @ line do not start with a quote and are passed over. No
    // line may be empty because of front(). If the name does not occur, the list comes back
    // unchanged and nothing reports it.
    for (auto& line : lines)
        if (line.front() == '"' && valueName(line) == name)
            line = '"' + name + "\"=" + data;
    return lines;
}

std::vector<std::string> withoutValue(std::vector<std::string> lines, const std::string& name) {
    std::vector<std::string> kept;
    // The test for the quote comes first, so valueName() only gets lines of named values; section
    // lines are kept.
    for (auto& line : lines)
        if (line.front() != '"' || valueName(line) != name)
            kept.push_back(line);
    return kept;
}

// This also prints fields that have no line in defaultSetupLines(), such as AutoSaveNumber,
// OptionsPage and UserName, so a comparison covers more than the file holds. A field added to the
// record must be added here too, or a difference in it goes unnoticed.
std::string describe(const SetupOptions& o) {
    std::ostringstream out;
    // clang-format off
    out << "Grayed=" << o.Grayed << "\nMonochrom=" << o.Monochrom << "\nInverted=" << o.Inverted
        << "\nColorSwap=" << o.ColorSwap << "\nMirrored=" << o.Mirrored << "\nFramed=" << o.Framed
        << "\nSound=" << o.Sound << "\nClientArea=" << o.ClientArea << "\nPortrait=" << o.Portrait
        << "\nLandscape=" << o.Landscape << "\nCentered=" << o.Centered
        << "\nProportion=" << o.Proportion << "\nScaled=" << o.Scaled << "\nDate=" << o.Date
        << "\nNote=" << o.Note << "\nInfo=" << o.Info << "\nCursor=" << o.Cursor
        << "\nCloseDialog=" << o.CloseDialog << "\nDirect=" << o.Direct
        << "\nFullPage=" << o.FullPage << "\nAutoCopy=" << o.AutoCopy << "\nConfirm=" << o.Confirm
        << "\nHotkey=" << o.Hotkey << "\nHotkeyfunction=" << o.Hotkeyfunction
        << "\nBrightness=" << o.Brightness << "\nContrast=" << o.Contrast << "\nCopies=" << o.Copies
        << "\nPositionX=" << o.PositionX << "\nPositionY=" << o.PositionY
        << "\nScaleSize=" << o.ScaleSize << "\nFrameSize=" << o.FrameSize << "\nDelay=" << o.Delay
        << "\nAutoSaveNumber=" << o.AutoSaveNumber << "\nOptionsPage=" << o.OptionsPage
        << "\nCustomW=" << o.CustomW << "\nCustomH=" << o.CustomH << "\nDefExt=" << o.DefExt
        << "\nColor1=" << o.Color1 << "\nColor2=" << o.Color2 << "\nBMargin=" << o.BMargin
        << "\nPrinter=" << o.Printer << "\nLoadFolder=" << o.LoadFolder
        << "\nSaveFolder=" << o.SaveFolder << "\nMSaveFolder=" << o.MSaveFolder
        << "\nTextInfo=" << o.TextInfo << "\nUserName=" << o.UserName
        << "\nComputerName=" << o.ComputerName << "\nSystemText=" << o.SystemText << "\n";
    // clang-format on
    return out.str();
}

// The member initialisers in the header do the work, in the order of declaration: the environment
// comes before the store, whose path is worked out at that point, and the store and the UI come
// before the services that install them. Destruction runs the other way round, so both are
// uninstalled before they go.
SettingsFixture::SettingsFixture() = default;

} // namespace kapturix::test
