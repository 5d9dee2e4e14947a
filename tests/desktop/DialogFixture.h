// The set-up every test of the capture dialog on the headless desktop shares.
#pragma once

#include "app/ResidentHost.h"
#include "dialog/Main.h"
#include "platform/Services.h"
#include "platform/fake/NullServices.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kapturix::test {

/// A private environment with its settings store, the scripted user interface and the real
/// screen installed, the options at their defaults and the cycle flags cleared, as a cycle
/// finds them. A fixture installs the further services its dialog needs with install() after
/// calling SetUp() (and returns when that failed).
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        setUpServices();
    }
    /// The set-up without the check for the desktop, for fixtures that decide themselves
    /// whether they run.
    void setUpServices() {
        desktopApplication();
        environment_ = std::make_unique<TestEnvironment>();
        store_ = std::make_unique<settings::RegistryFile>(settings::RegistryFile::defaultPath());
        screen_ = std::make_unique<platform::X11Screen>();
        install<platform::Ui>(ui_);
        install<settings::SettingsStore>(*store_);
        install<platform::Screen>(*screen_);
        setupOptions() = defaultSetupOptions();
        clearCycleFlags();
    }
    void TearDown() override {
        dialog_.reset(); // its destruction saves the settings through the store
        services_.clear();
        clearCycleFlags();
    }

    /// Installs `implementation` as the service until the test ends.
    template <class Service, class Implementation> void install(Implementation& implementation) {
        services_.push_back(std::make_shared<platform::ScopedService<Service>>(implementation));
    }

    /// A new dialog, after the one before has gone, as cycles follow each other.
    TMain1& createDialog(TMain1::Showing showing = TMain1::Showing::WhenAsked) {
        dialog_.reset();
        host_.cycle().AdjustmentsLive = false;
        dialog_ = std::make_unique<TMain1>(host_, nullptr, showing);
        return *dialog_;
    }
    /// The same for a dialog built ahead (TMain1::buildAhead()), as the resident's later
    /// cycles find theirs.
    TMain1& createDialog(std::unique_ptr<TMain1> builtAhead, TMain1::Showing showing) {
        dialog_.reset();
        host_.cycle().AdjustmentsLive = false;
        dialog_ = std::move(builtAhead);
        dialog_->createForCycle(showing);
        return *dialog_;
    }
    ::testing::AssertionResult showDialog() { return showFramedAndActive(*dialog_); }

    /// What the scripted user interface was asked to show of that kind, in order.
    std::vector<platform::UiEvent> eventsOf(platform::UiEvent::Kind kind) const {
        std::vector<platform::UiEvent> found;
        for (const platform::UiEvent& e : ui_.events())
            if (e.kind == kind)
                found.push_back(e);
        return found;
    }

    /// No printers, clipboard, keys, sound or waits unless a test installs its own.
    platform::NullServices nullServices_;
    platform::ScriptedUi ui_;
    std::unique_ptr<TestEnvironment> environment_;
    std::unique_ptr<settings::RegistryFile> store_;
    std::unique_ptr<platform::X11Screen> screen_;
    /// The resident shell that the dialogs report to, as the running program's.
    ResidentHost host_;
    std::unique_ptr<TMain1> dialog_;

private:
    void clearCycleFlags() {
        host_.cycle().AdjustmentsLive = false;
        host_.cycle().CaptureWindow = false;
        host_.cycle().OpenedFromTray = false;
    }

    std::vector<std::shared_ptr<void>> services_;
};

} // namespace kapturix::test
