// The tests of the capture dialog's parts share this: the fixture with its fixed system,
// listed printers and shell, and the mouse and key helpers.
#pragma once

#include "adjust/DepthAndDimensions.h"
#include "app/SingleInstance.h"
#include "app/Tray.h"
#include "dialog/About.h"
#include "dialog/Main.h"
#include "dialog/MainRules.h"
#include "platform/Printing.h"
#include "platform/System.h"
#include "platform/fake/FakePrinting.h"
#include "platform/fake/FakeScreen.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/qt/QtShell.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/desktop/DialogFixture.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <QActionGroup>
#include <QApplication>
#include <QDate>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kapturix::test {

using platform::ScopedService;
using platform::UiEvent;

constexpr uint64_t kTotalMemory = 8000000000ULL;
constexpr uint64_t kFreeMemory = 4000000000ULL;

// The system as a test sets it: fixed names and memory, waits that only count.
class FixedSystem : public platform::System {
public:
    std::string userName() override { return "anna"; }
    std::string computerName() override { return "werkbank"; }
    std::string systemText() override { return "Linux (6.1)"; }
    std::optional<platform::MemoryStatus> memoryStatus() override {
        return platform::MemoryStatus{kTotalMemory, kFreeMemory};
    }
    void sleep(int milliseconds) override { sleeps.push_back(milliseconds); }
    std::vector<int> sleeps;
};

// A print system with the printers a test names; records the set-up dialogs asked for.
class ListedPrinters : public platform::FakePrinting {
public:
    std::vector<std::string> printerNames() override { return names; }
    void showPrinterSetup(const std::string& printer) override {
        if (failSetup)
            throw std::runtime_error("Druckereinrichtung nicht erreichbar");
        setups.push_back(printer);
    }
    std::vector<std::string> names;
    std::vector<std::string> setups;
    bool failSetup = false;
};

inline QPoint centreOf(const QWidget& widget) {
    return widget.mapToGlobal(widget.rect().center());
}

inline void click(QWidget& widget, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at(widget.rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

inline bool keys(const std::vector<std::string>& names) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), names.begin(), names.end());
    return runCommand(argv).exitCode == 0;
}

// Runs `answer` on the next modal window of type T once it shows.
template <class T> void whenModal(std::function<void(T&)> answer) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget()))
            answer(*window);
        else
            QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(20, *poll);
}

// Hides the dialog's window and shows it again, as a rectangle capture does, and waits until
// the window is back on the screen.
inline void showAgain(TMain1& dialog) {
    dialog.windowHandle()->setVisible(false);
    EXPECT_TRUE(waitFor([&] { return !dialog.windowHandle()->isExposed(); }, 5s));
    dialog.windowHandle()->setVisible(true);
    EXPECT_TRUE(waitFor([&] { return dialog.windowHandle()->isExposed(); }, 5s));
    dialog.repaint(); // the paint that showing asked for, if it has not come yet
}

class DialogParts : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        install<platform::System>(system_);
        install<platform::Printing>(printers_);
        install<platform::Shell>(shell_);
        setupOptions().UserName = system_.userName();
        setupOptions().ComputerName = system_.computerName();
        setupOptions().SystemText = system_.systemText();
    }

    // The dialog's frame as the window manager drew it.
    FrameExtents frame() const { return frameExtents(WindowId(dialog_->winId())).value(); }

    FixedSystem system_;
    ListedPrinters printers_;
    platform::QtShell shell_;
};

} // namespace kapturix::test
