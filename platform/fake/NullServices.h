// Services that do nothing, for tests of code that needs a service it does not look at: no
// printers, an empty clipboard, no keys, no sound (the beep instead), a system that does not wait.
#pragma once

#include "platform/Clipboard.h"
#include "platform/Hotkeys.h"
#include "platform/Printing.h"
#include "platform/Services.h"
#include "platform/Sound.h"
#include "platform/System.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kapturix::platform {

/// No printers; the set-up dialog shows nothing and a print job cannot start.
class NullPrinting : public Printing {
public:
    std::vector<std::string> printerNames() override { return {}; }
    std::string defaultPrinterName() override { return {}; }
    void showPrinterSetup(const std::string&) override {}
    void selectPrinter(const std::string&) override {}
    std::string selectedPrinter() override { return {}; }
    void setOrientation(PageOrientation) override {}
    Resolution resolution() override { return {}; }
    DeviceSize printableArea() override { return {}; }
    void setFont(const std::string&, int) override {}
    int lineHeight() override { return 0; }
    std::unique_ptr<PrintJob> beginJob(const std::string&) override {
        throw PrintError("Kein Drucker vorhanden");
    }
};

/// A clipboard that keeps nothing.
class NullClipboard : public Clipboard {
public:
    void setPicture(const Picture&) override {}
    std::optional<Picture> picture() override { return std::nullopt; }
};

/// No key is registered and no press arrives.
class NullHotkeys : public Hotkeys {
public:
    bool registerHotkey(int32_t, unsigned, int32_t) override { return true; }
    void unregisterHotkey(int32_t) override {}
    void setPressHandler(PressHandler) override {}
    int32_t virtualKeyOfPress(uint32_t, uint32_t) override { return 0; }
};

/// No wave can play: the capture sound falls back to the beep.
class NullSound : public Sound {
public:
    bool playWave(const QByteArray&) override { return false; }
};

/// No names, no memory figures, and waits that return at once.
class NullSystem : public System {
public:
    std::string userName() override { return {}; }
    std::string computerName() override { return {}; }
    std::string systemText() override { return {}; }
    std::optional<MemoryStatus> memoryStatus() override { return std::nullopt; }
    void sleep(int) override {}
};

/// The null services installed for the object's lifetime; what a test installs after them
/// takes their place until its own guard ends.
class NullServices {
public:
    NullServices()
        : printing_(printingImpl_), clipboard_(clipboardImpl_), hotkeys_(hotkeysImpl_),
          sound_(soundImpl_), system_(systemImpl_) {}

private:
    NullPrinting printingImpl_;
    NullClipboard clipboardImpl_;
    NullHotkeys hotkeysImpl_;
    NullSound soundImpl_;
    NullSystem systemImpl_;
    ScopedService<Printing> printing_;
    ScopedService<Clipboard> clipboard_;
    ScopedService<Hotkeys> hotkeys_;
    ScopedService<Sound> sound_;
    ScopedService<System> system_;
};

} // namespace kapturix::platform
