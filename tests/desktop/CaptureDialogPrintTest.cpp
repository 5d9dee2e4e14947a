// The capture dialog's "Drucken" on the headless desktop's CUPS printer.
#include "app/CycleFlags.h"
#include "app/SetupOptions.h"
#include "dialog/Main.h"
#include "platform/RegistryFile.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/qt/QtPrinting.h"
#include "platform/x11/X11Screen.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <cstdio>
#include <memory>

using namespace kapturix;
using namespace kapturix::test;
using platform::ScopedService;
using platform::UiEvent;

namespace {

const std::string kJobTitle = "Kapturix v4.00 Bild";

class CaptureDialogPrint : public ::testing::Test {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        if (pdfDir().empty())
            GTEST_SKIP() << "this desktop has no PDF printer";
        desktopApplication();
        environment_ = std::make_unique<TestEnvironment>();
        store_ = std::make_unique<platform::RegistryFile>(platform::RegistryFile::defaultPath());
        services_.push_back(std::make_shared<ScopedService<platform::Ui>>(ui_));
        services_.push_back(std::make_shared<ScopedService<platform::SettingsStore>>(*store_));
        services_.push_back(std::make_shared<ScopedService<platform::Screen>>(screen_));
        services_.push_back(std::make_shared<ScopedService<platform::Printing>>(printing_));
        setupOptions() = defaultSetupOptions();
        setupOptions().Printer = kPdfQueue;
        AdjustmentsLive = false;
        CaptureWindow = false;
        OpenedFromTray = false;
        std::remove(pdfPathForTitle(kJobTitle).c_str());
    }
    void TearDown() override {
        runCommand({"cupsenable", kPdfQueue});
        dialog_.reset();
        services_.clear();
        AdjustmentsLive = false;
    }

    std::vector<UiEvent> errors() const {
        std::vector<UiEvent> found;
        for (const UiEvent& e : ui_.events())
            if (e.kind == UiEvent::Kind::Error)
                found.push_back(e);
        return found;
    }

    platform::ScriptedUi ui_;
    platform::X11Screen screen_;
    platform::QtPrinting printing_;
    std::unique_ptr<TestEnvironment> environment_;
    std::unique_ptr<platform::RegistryFile> store_;
    std::vector<std::shared_ptr<void>> services_;
    std::unique_ptr<TMain1> dialog_;
};

TEST_F(CaptureDialogPrint, DruckenPrintsOnTheChosenQueueAndAStoppedQueueIsAnErrorUntilItIsBack) {
    dialog_ = std::make_unique<TMain1>();
    TMain1& dialog = *dialog_;
    ASSERT_EQ(dialog.form.ComboBox1->currentText().toStdString(), kPdfQueue);

    ASSERT_EQ(runCommand({"cupsdisable", kPdfQueue}).exitCode, 0);
    dialog.form.BitBtn2->click();
    ASSERT_EQ(errors().size(), 1u) << "no error box for a stopped queue";
    EXPECT_NE(errors()[0].text.find(kPdfQueue), std::string::npos) << errors()[0].text;
    EXPECT_FALSE(ui_.busyPointerShown());
    EXPECT_EQ(dialog.form.ProgressBar1->value(), 0);

    ASSERT_EQ(runCommand({"cupsenable", kPdfQueue}).exitCode, 0);
    ui_.clearEvents();
    dialog.form.BitBtn2->click();
    EXPECT_TRUE(errors().empty()) << errors()[0].text;
    EXPECT_TRUE(waitForPdf(pdfPathForTitle(kJobTitle))) << "the next print did not arrive";
}

} // namespace
