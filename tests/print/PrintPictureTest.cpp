// The print routine against a fake printing service: its steps in order, footers, copies, errors.
#include "print/PrintPicture.h"

#include "picture/Picture.h"
#include "platform/fake/FakePrinting.h"
#include "platform/fake/ScriptedUi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kapturix {
namespace {

using platform::FakePrinting;
using platform::PrintError;
using platform::ScopedService;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Runs the print routine against a fake printing service and a scripted UI and compares what they
// and the hooks wrote down. The fixture installs both, wires the hooks and offers print(); a test
// first changes the choices, the copy count or a hook. Service and hooks write to one journal, so
// the order of steps across both can be checked. The tests at the end need no fixture and cover
// the texts, the printer entries and the printer setup.
constexpr platform::Resolution kDisplay{96, 96};
// The hooks return this moment instead of the clock's, so the printed date line can be compared
// with dateLineText(kMoment).
const QDateTime kMoment(QDate(2026, 12, 18), QTime(21, 7, 5));

// The worked example's choices: 100 %, proportions and centring on, date and footer line.
PrintChoices workedExample() {
    PrintChoices choices;
    choices.printerEntry = "PDF";
    choices.dateLine = true;
    choices.footerLine = true;
    choices.footerText = "Unsere Fusszeile";
    choices.computerName = "werkstatt";
    choices.userName = "anna";
    choices.systemText = "Linux (6.1)";
    return choices;
}

// Runs the routine against a fake printer "PDF" (the default) and a second printer "Laser",
// recording the hooks' calls and the service's in one journal.
class PrintRun : public ::testing::Test {
protected:
    PrintRun() : picture_(800, 600, PixelFormat::Bits24), installedUi_(ui_), installed_(fake_) {
        fake_.addPrinter("Laser");
        fake_.addPrinter("PDF");
        // The default is not the first printer added, so a routine that simply took the first
        // would be noticed.
        fake_.setDefaultPrinter("PDF");
        fake_.setJournal(&journal_);
        hooks_.showUnscaledPreview = [this] { journal_.push_back("preview"); };
        hooks_.wait = [this](int ms) { journal_.push_back("wait " + std::to_string(ms)); };
        hooks_.processEvents = [this] { journal_.push_back("events"); };
        // The word busy goes in when the pointer shows at the moment of the call, which lets the
        // journal pin the pointer's state too. Close and repaint are marked the same way.
        hooks_.showInfo = [this](const std::string& text, int seconds) {
            journal_.push_back("info " + std::to_string(seconds) +
                               (ui_.busyPointerShown() ? " busy " : " ") + text);
            announcements_.push_back(text);
        };
        hooks_.setProgress = [this](int position) {
            journal_.push_back("progress " + std::to_string(position));
        };
        // Reads the member at the time of the call, so a test can change the number while copies
        // are printing.
        hooks_.copies = [this] {
            journal_.push_back("copies");
            return copies_;
        };
        hooks_.currentDateTime = [] { return kMoment; };
        hooks_.closeDialog = [this] {
            journal_.push_back(std::string("close") + (ui_.busyPointerShown() ? " busy" : ""));
        };
        hooks_.repaintDialog = [this] {
            journal_.push_back(std::string("repaint") + (ui_.busyPointerShown() ? " busy" : ""));
        };
    }

    void print(const PrintChoices& choices) {
        PrintShownPicture(picture_, choices, kDisplay, hooks_);
    }

    // The journal's lines that start with `prefix`.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        std::vector<std::string> lines;
        // rfind from position 0 can match only at the very start, which makes it a prefix test.
        for (const std::string& line : journal_)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    Picture picture_;
    // ui_ and fake_ are declared before the ScopedService members that are given them, so they are
    // built earlier and destroyed later.
    platform::ScriptedUi ui_;
    FakePrinting fake_;
    ScopedService<platform::Ui> installedUi_;
    ScopedService<platform::Printing> installed_;
    PrintHooks hooks_;
    std::vector<std::string> journal_;
    std::vector<std::string> announcements_;
    int copies_ = 1;
};

TEST_F(PrintRun, OneCopyRunsTheStepsInOrder) {
    print(workedExample());
    const std::string date = dateLineText(kMoment);
    // The date line stands at 6656 + 63 = 6719 and the next one the fake's text height of 30
    // lower. The number of copies is read again after the job, and 1 allows no second copy. The
    // info line is marked busy but the repaint is not, so the pointer has been put back in
    // between.
    EXPECT_THAT(journal_, ElementsAreArray(std::vector<std::string>{
                              "preview",
                              "wait 100",
                              "events",
                              "select PDF",
                              "orientation portrait",
                              "resolution",
                              "font Arial 10",
                              "wait 100",
                              "area",
                              "copies",
                              "info 3 busy Kopie Nummer 1\r\nBild Gesendet nach PDF",
                              "progress 40",
                              "begin Kapturix v4.00 Bild",
                              "bitmap 0,1528 4800x3600 of 800x600",
                              "events",
                              "progress 70",
                              "text 1,6719 " + date,
                              "text 1,6749 Unsere Fusszeile",
                              "progress 100",
                              "end",
                              "wait 100",
                              "progress 0",
                              "copies",
                              "repaint",
                          }));
    EXPECT_FALSE(ui_.busyPointerShown());
}

TEST_F(PrintRun, FooterLinesComeInTheirOrderOneTextHeightApart) {
    PrintChoices choices = workedExample();
    // The info line goes between the other two instead of following them. The picture moves up as
    // well, to (6608 − 3600) / 2 = 1504.
    choices.infoLine = true;
    print(choices);
    // Three lines: Ha = 6800 − 192, the footer at 6608 + 63, the fake's text height 30.
    EXPECT_THAT(linesStartingWith("text"),
                ElementsAre("text 1,6671 " + dateLineText(kMoment),
                            "text 1,6701 Computer Name : werkstatt   Benutzer : anna   "
                            "Betriebsystem : Linux (6.1)",
                            "text 1,6731 Unsere Fusszeile"));
    EXPECT_THAT(linesStartingWith("bitmap"), ElementsAre("bitmap 0,1504 4800x3600 of 800x600"));
}

TEST_F(PrintRun, LinesTallerThanTheirAllowanceStillEndOnThePage) {
    // At 600 dpi a line of Arial 10 pt is about 94 printer pixels: the picture area gives way
    // so that both lines of the worked example end at the printable height.
    platform::FakePrinterPage tall;
    tall.textHeight = 94;
    fake_.addPrinter("Fein", tall);
    PrintChoices choices = workedExample();
    choices.printerEntry = "Fein";
    // The first line starts at 6549 + 63 = 6612, the second at 6706, and 6706 + 94 is exactly the
    // printable height of 6800.
    print(choices);
    // Ha = 6800 − 63 − 2 × 94 = 6549, the picture centred in it.
    EXPECT_THAT(linesStartingWith("text"), ElementsAre("text 1,6612 " + dateLineText(kMoment),
                                                       "text 1,6706 Unsere Fusszeile"));
    // (6549 − 3600) / 2 = 1474.5, with the half pixel cut.
    EXPECT_THAT(linesStartingWith("bitmap"), ElementsAre("bitmap 0,1474 4800x3600 of 800x600"));
}

TEST_F(PrintRun, EachChosenLineAlone) {
    struct Case {
        const char* name;
        bool date, info, footer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"date", true, false, false, "text 1,6767 " + dateLineText(kMoment)},
        {"info", false, true, false,
         "text 1,6767 Computer Name : werkstatt   Benutzer : anna   Betriebsystem : Linux (6.1)"},
        {"footer", false, false, true, "text 1,6767 Unsere Fusszeile"},
    };
    // Whichever line is chosen takes the first place; the ones left out leave no gap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so text lines of an earlier case would otherwise be counted
        // again.
        journal_.clear();
        PrintChoices choices = workedExample();
        choices.dateLine = c.date;
        choices.infoLine = c.info;
        choices.footerLine = c.footer;
        print(choices);
        // One line: Ha = 6800 − 96 = 6704, the footer at 6704 + 63.
        EXPECT_THAT(linesStartingWith("text"), ElementsAre(c.expected));
    }
}

TEST_F(PrintRun, NoFooterLineUsesTheWholeHeightAndWritesNothing) {
    PrintChoices choices = workedExample();
    // workedExample switches on just these two lines, so without them the area is the full 6800
    // and the picture stands at (6800 − 3600) / 2 = 1600.
    choices.dateLine = false;
    choices.footerLine = false;
    print(choices);
    EXPECT_TRUE(linesStartingWith("text").empty());
    EXPECT_THAT(linesStartingWith("bitmap"), ElementsAre("bitmap 0,1600 4800x3600 of 800x600"));
}

TEST_F(PrintRun, CopiesAreReadBeforeEachCopy) {
    copies_ = 3;
    hooks_.setProgress = [this](int position) {
        journal_.push_back("progress " + std::to_string(position));
        // Two announcements at position 100 mean that the texts of copy 2 are written but its job
        // has not ended. The next reading then gives 2, which copy 3 exceeds.
        if (position == 100 && announcements_.size() == 2)
            copies_ = 2; // lowered while copy 2 prints: no third copy
    };
    print(workedExample());
    EXPECT_EQ(fake_.jobsBegun(), 2);
    EXPECT_EQ(fake_.jobsEnded(), 2);
    EXPECT_THAT(announcements_, ElementsAre("Kopie Nummer 1\r\nBild Gesendet nach PDF",
                                            "Kopie Nummer 2\r\nBild Gesendet nach PDF"));
    // Three readings for two jobs: one before copy 1, one before copy 2 and the one that turns
    // copy 3 away.
    EXPECT_EQ(linesStartingWith("copies").size(), 3u);
    EXPECT_EQ(ui_.busyPointerShownCount(), 1) << "one busy spell for all copies";
}

TEST_F(PrintRun, ThreeCopiesAreThreeJobsEachAnnounced) {
    copies_ = 3;
    print(workedExample());
    EXPECT_EQ(fake_.jobsEnded(), 3);
    EXPECT_THAT(announcements_, ElementsAre("Kopie Nummer 1\r\nBild Gesendet nach PDF",
                                            "Kopie Nummer 2\r\nBild Gesendet nach PDF",
                                            "Kopie Nummer 3\r\nBild Gesendet nach PDF"));
    std::vector<std::string> progress;
    // A copy runs through 40, 70 and 100 and goes back to 0 before the next one starts.
    for (int copy = 0; copy < 3; ++copy)
        for (const char* position : {"progress 40", "progress 70", "progress 100", "progress 0"})
            progress.push_back(position);
    EXPECT_THAT(linesStartingWith("progress"), ElementsAreArray(progress));
}

TEST_F(PrintRun, NoCopiesSendNoJobButTheDialogIsRepainted) {
    // A negative number acts like 0, since copy 1 already lies above it.
    for (int copies : {0, -1}) {
        SCOPED_TRACE(copies);
        journal_.clear();
        copies_ = copies;
        print(workedExample());
        EXPECT_EQ(fake_.jobsBegun(), 0);
        EXPECT_TRUE(linesStartingWith("info").empty());
        EXPECT_EQ(journal_.back(), "repaint");
        // The busy pointer goes up only once a reading has allowed a copy. The count is not reset
        // between the two rounds, so 0 in the second covers both.
        EXPECT_EQ(ui_.busyPointerShownCount(), 0);
    }
}

TEST_F(PrintRun, PrinterEntryChoosesThePrinter) {
    struct Case {
        const char* entry;
        const char* selected;
    };
    // The list's last entry and an empty one both lead to the fake's default. The announcement
    // names the printer selected, not the entry.
    for (const Case& c : std::vector<Case>{
             {"Laser", "Laser"}, {"PDF", "PDF"}, {"Default Printer", "PDF"}, {"", "PDF"}}) {
        SCOPED_TRACE(c.entry);
        journal_.clear();
        announcements_.clear();
        PrintChoices choices = workedExample();
        choices.printerEntry = c.entry;
        print(choices);
        EXPECT_THAT(linesStartingWith("select"), ElementsAre(std::string("select ") + c.selected));
        EXPECT_THAT(announcements_,
                    ElementsAre(std::string("Kopie Nummer 1\r\nBild Gesendet nach ") + c.selected));
    }
}

TEST_F(PrintRun, LandscapeUnlessPortrait) {
    PrintChoices choices = workedExample();
    choices.portrait = false; // neither radio button on reads the same
    print(choices);
    // The turned page is 6800 × 4800. At 6300 × 4700 the picture is narrow enough but taller than
    // 4656, so the ratio 4656 / 600 = 7.76 gives a width of 6208 and x = (6800 − 6208) / 2 = 296.
    EXPECT_THAT(linesStartingWith("orientation"), ElementsAre("orientation landscape"));
    // The turned page: 6800 × 4656 after two lines' allowance; 800 × 600 fits
    // to its height.
    EXPECT_THAT(linesStartingWith("bitmap"), ElementsAre("bitmap 296,0 6208x4656 of 800x600"));
}

TEST_F(PrintRun, RefusedWhileTheBusyPointerShows) {
    {
        // The pointer shows while this object lives, so print has to run inside the block.
        platform::BusyPointer elsewhere;
        print(workedExample());
    }
    // The preview and the first wait come before the check for the pointer; no event handling,
    // printer selection or copy follows, and no exception either.
    EXPECT_THAT(journal_, ElementsAre("preview", "wait 100"));
}

TEST_F(PrintRun, CloseAfterPrintingClosesWithTheDefaultPointer) {
    PrintChoices choices = workedExample();
    choices.closeAfterPrinting = true;
    print(choices);
    // Had the pointer still been showing when the dialog closed, this entry would read "close
    // busy".
    EXPECT_EQ(journal_.back(), "close");
    EXPECT_TRUE(linesStartingWith("repaint").empty());
}

TEST_F(PrintRun, FailuresPropagateAndTheNextPrintWorks) {
    struct Case {
        const char* step;
        int abandoned;
    };
    // A failing select or begin leaves no job to abandon. From the bitmap on a job has begun, and
    // even a failing end leaves it abandoned.
    for (const Case& c :
         std::vector<Case>{{"select", 0}, {"begin", 0}, {"bitmap", 1}, {"text", 1}, {"end", 1}}) {
        SCOPED_TRACE(c.step);
        FakePrinting fake;
        fake.addPrinter("PDF");
        fake.setJournal(&journal_);
        // Takes the place of the fixture's service for this round, so the job counts start at zero
        // for each step.
        ScopedService<platform::Printing> installed(fake);
        journal_.clear();
        fake.failAt(c.step);
        EXPECT_THROW(print(workedExample()), PrintError);
        EXPECT_FALSE(ui_.busyPointerShown());
        EXPECT_EQ(fake.jobsAbandoned(), c.abandoned);
        // The progress goes back to 0 while the exception passes through, even after a failed
        // select, which comes before any progress is shown. The dialog is neither repainted nor
        // closed on that path.
        EXPECT_EQ(journal_.back(), "progress 0");
        EXPECT_TRUE(linesStartingWith("repaint").empty());
        EXPECT_TRUE(linesStartingWith("close").empty());

        // The same fake prints on, which shows that the failed run left nothing behind that blocks
        // the next. One ended job also means that the failed run ended none.
        fake.stopFailing();
        journal_.clear();
        print(workedExample());
        EXPECT_EQ(fake.jobsEnded(), 1);
        EXPECT_EQ(journal_.back(), "repaint");
    }
}

TEST_F(PrintRun, AMissingPrinterIsAnError) {
    // The choice goes on naming a printer that is gone. The routine must throw and not fall back
    // on the default, and no job may begin.
    fake_.removePrinter("Laser");
    PrintChoices choices = workedExample();
    choices.printerEntry = "Laser";
    EXPECT_THROW(print(choices), PrintError);
    EXPECT_EQ(fake_.jobsBegun(), 0);
}

TEST(PrintTexts, FooterAndAnnouncementTexts) {
    EXPECT_EQ(infoLineText("pc", "ich", "Linux (6.1)"),
              "Computer Name : pc   Benutzer : ich   Betriebsystem : Linux (6.1)");
    EXPECT_EQ(copyAnnouncement(12, "Laser Drucker"),
              "Kopie Nummer 12\r\nBild Gesendet nach Laser Drucker");
    // The long formats: the full year, the seconds, and two blanks between date
    // and time.
    const std::string date = dateLineText(kMoment);
    EXPECT_THAT(date, HasSubstr("2026"));
    EXPECT_THAT(date, HasSubstr("21:07:05"));
    EXPECT_THAT(date, HasSubstr("  "));
    // The long date depends on the system's locale, so the part before the two blanks is compared
    // with Qt's own long format instead of a fixed text.
    const QLocale user = QLocale::system();
    EXPECT_EQ(date.substr(0, date.find("  ")),
              user.toString(kMoment.date(), QLocale::LongFormat).toStdString());
}

TEST(PrinterList, InstalledPrintersThenDefaultPrinter) {
    FakePrinting fake;
    ScopedService<platform::Printing> installed(fake);
    EXPECT_THAT(printerListEntries(fake), ElementsAre("Default Printer"));
    fake.addPrinter("Zeta");
    fake.addPrinter("Alpha");
    // Printers keep the order in which they were added and are not sorted; the default entry comes
    // last, and it is there even when no printer is installed.
    EXPECT_THAT(printerListEntries(fake), ElementsAre("Zeta", "Alpha", "Default Printer"));
    // An empty name stands for the default printer, so the entry's text is not passed on as if a
    // printer were called that.
    EXPECT_EQ(printerForEntry("Default Printer"), "");
    EXPECT_EQ(printerForEntry(""), "");
    EXPECT_EQ(printerForEntry("Alpha"), "Alpha");
}

TEST(PrinterSetup, ChoosesThePrinterAsPrintingDoesThenWaits) {
    FakePrinting fake;
    fake.addPrinter("Laser");
    fake.addPrinter("PDF");
    fake.setDefaultPrinter("PDF");
    std::vector<std::string> journal;
    fake.setJournal(&journal);
    ScopedService<platform::Printing> installed(fake);
    const auto wait = [&](int ms) { journal.push_back("wait " + std::to_string(ms)); };
    ShowPrinterSetupFor("Default Printer", wait);
    ShowPrinterSetupFor("Laser", wait);
    // The default entry is resolved to PDF before the setup opens, and the wait falls between
    // selecting the printer and showing its setup.
    EXPECT_THAT(journal, ElementsAre("select PDF", "wait 100", "setup PDF", "select Laser",
                                     "wait 100", "setup Laser"));
}

} // namespace
} // namespace kapturix
