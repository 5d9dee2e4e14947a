// The notification box on the headless desktop: one box per showing, timed by its first text.
#include "app/Infobox.h"
#include "tests/support/Desktop.h"
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

using namespace kapturix;
using namespace kapturix::test;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kCaption = "Kapturix\u00ae v4.00      Information Meldund";

class Infobox : public ::testing::Test {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        desktopApplication();
        box_ = std::make_unique<TInfobox1>();
        QObject::connect(&box_->Timer2, &QTimer::timeout, [this] { ++raises_; });
    }

    /// Waits until the showing box has raised itself `count` times more, its own measure of
    /// the time it has been showing.
    bool waitForRaises(int count) {
        const int until = raises_ + count;
        return waitFor([&] { return raises_ >= until; }, 5s, 5ms);
    }

    /// Waits until the box's window can be seen on the desktop.
    static bool waitUntilSeen() {
        return waitFor(
            [] {
                for (WindowId window : findWindows(kCaption, "kapturix-test"))
                    if (isViewable(window))
                        return true;
                return false;
            },
            5s);
    }

    std::unique_ptr<TInfobox1> box_;
    int raises_ = 0;
};

} // namespace

TEST_F(Infobox, Design) {
    EXPECT_EQ(box_->windowTitle(), QString::fromUtf8(kCaption));
    // 240 × 66, widened only as far as the caption in the frame needs; the text keeps its
    // place and its margins.
    EXPECT_EQ(box_->height(), 66);
    EXPECT_EQ(box_->width(), std::max(240, titleBarWidth(box_->windowTitle())));
    EXPECT_EQ(box_->form.Label1->geometry(), QRect(4, 8, box_->width() - 11, 49));
    EXPECT_TRUE(box_->form.Label1->wordWrap());
    EXPECT_TRUE(box_->form.Label1->alignment() & Qt::AlignVCenter);
    EXPECT_EQ(box_->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(box_->Timer2.interval(), 200);
    EXPECT_FALSE(box_->isVisible());
    EXPECT_FALSE(box_->InfoBoxShowing);
}

TEST_F(Infobox, QuickTextsShareOneBoxThatClosesOnTheFirstTextsTime) {
    const auto opened = Clock::now();
    box_->ShowInfo("Kopie Nummer 1\r\nBild Gesendet nach PDF", 3);
    EXPECT_TRUE(box_->isVisible());
    EXPECT_TRUE(box_->InfoBoxShowing);
    EXPECT_EQ(box_->Timer1.interval(), 3000);
    ASSERT_TRUE(waitFor([] { return findWindows(kCaption, "kapturix-test").size() == 1; }, 5s));

    ASSERT_TRUE(waitForRaises(2));
    box_->ShowInfo("Kopie Nummer 2\r\nBild Gesendet nach PDF", 3);
    ASSERT_TRUE(waitForRaises(2));
    box_->ShowInfo("Kopie Nummer 3\r\nBild Gesendet nach PDF", 3);
    EXPECT_EQ(box_->form.Label1->text(), QString("Kopie Nummer 3\nBild Gesendet nach PDF"));
    EXPECT_EQ(findWindows(kCaption, "kapturix-test").size(), 1u);

    ASSERT_TRUE(waitFor([&] { return !box_->isVisible(); }, 6s));
    const auto shown = std::chrono::duration_cast<Milliseconds>(Clock::now() - opened);
    EXPECT_GE(shown.count(), 2900);
    EXPECT_LT(shown.count(), 3700) << "the later texts must not lengthen the showing";
    EXPECT_FALSE(box_->InfoBoxShowing);
    EXPECT_FALSE(box_->Timer1.isActive());
    EXPECT_FALSE(box_->Timer2.isActive());
}

TEST_F(Infobox, ClosedByTheUserItOpensAfreshWithTheFullTime) {
    box_->ShowInfo("erste", 3);
    ASSERT_TRUE(waitUntilSeen());
    box_->close(); // as the close box does
    EXPECT_FALSE(box_->InfoBoxShowing);
    EXPECT_FALSE(box_->Timer1.isActive());
    EXPECT_FALSE(box_->Timer2.isActive());

    const auto opened = Clock::now();
    box_->ShowInfo("zweite", 1);
    EXPECT_TRUE(box_->isVisible());
    EXPECT_EQ(box_->Timer1.interval(), 1000);
    EXPECT_TRUE(box_->Timer2.isActive());
    ASSERT_TRUE(waitFor([&] { return !box_->isVisible(); }, 4s));
    EXPECT_GE(std::chrono::duration_cast<Milliseconds>(Clock::now() - opened).count(), 900);
}
