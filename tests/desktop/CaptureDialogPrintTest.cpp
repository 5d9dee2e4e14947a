// The capture dialog's "Drucken" on the headless desktop's CUPS printer.
#include "dialog/Main.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/qt/QtPrinting.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/desktop/DialogFixture.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <cstdio>
#include <memory>

using namespace kapturix;
using namespace kapturix::test;
using platform::ScopedService;
using platform::UiEvent;

namespace {

// The PDF's path is derived from this title, so it must match the title the dialog gives its print
// job.
const std::string kJobTitle = "Kapturix v4.00 Bild";

class CaptureDialogPrint : public DialogFixture {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        if (pdfDir().empty())
            GTEST_SKIP() << "this desktop has no PDF printer";
        setUpServices();
        install<platform::Printing>(printing_);
        setupOptions().Printer = kPdfQueue;
        // A PDF left by an earlier run would satisfy the wait at the end of the test.
        std::remove(pdfPathForTitle(kJobTitle).c_str());
    }
    void TearDown() override {
        // GoogleTest runs this even after a failed assertion, so a test that ends while the queue
        // is disabled does not leave it stopped for the next one.
        runCommand({"cupsenable", kPdfQueue});
        DialogFixture::TearDown();
    }

    std::vector<platform::UiEvent> errors() const {
        return eventsOf(platform::UiEvent::Kind::Error);
    }

    platform::QtPrinting printing_;
};

// One dialog prints twice, first on the stopped queue and then on the running one, so the failed
// print must leave it usable.
TEST_F(CaptureDialogPrint, DruckenPrintsOnTheChosenQueueAndAStoppedQueueIsAnErrorUntilItIsBack) {
    dialog_ = std::make_unique<TMain1>(host_);
    TMain1& dialog = *dialog_;
    // The list comes with CUPS' answer, which the dialog does not wait for.
    ASSERT_TRUE(waitFor(
        [&] { return dialog.form.ComboBox1->currentText().toStdString() == kPdfQueue; }, 5s))
        << dialog.form.ComboBox1->currentText().toStdString();

    ASSERT_EQ(runCommand({"cupsdisable", kPdfQueue}).exitCode, 0);
    dialog.form.BitBtn2->click();
    ASSERT_EQ(errors().size(), 1u) << "no error box for a stopped queue";
    EXPECT_NE(errors()[0].text.find(kPdfQueue), std::string::npos) << errors()[0].text;
    // After the error the busy pointer must be gone and the progress bar back at 0.
    EXPECT_FALSE(ui_.busyPointerShown());
    EXPECT_EQ(dialog.form.ProgressBar1->value(), 0);

    ASSERT_EQ(runCommand({"cupsenable", kPdfQueue}).exitCode, 0);
    // The first print's error is dropped, so the check below sees the second print alone.
    ui_.clearEvents();
    dialog.form.BitBtn2->click();
    // The message reads errors()[0] only when the check fails, that is, when there is one.
    EXPECT_TRUE(errors().empty()) << errors()[0].text;
    EXPECT_TRUE(waitForPdf(pdfPathForTitle(kJobTitle))) << "the next print did not arrive";
}

} // namespace
