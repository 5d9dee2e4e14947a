// The print routine on the headless desktop's CUPS printer: jobs, page raster, footer, failures.
#include "print/PrintPicture.h"

#include "picture/Picture.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/qt/QtPrinting.h"
#include "print/PageLayout.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sstream>

using namespace kapturix;
using namespace kapturix::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

namespace platform = kapturix::platform;

// The display resolution handed to the print routine in these tests; the last test checks that the
// headless screen reports the same 96 by 96.
constexpr platform::Resolution kDisplay{96, 96};
// Goes into the expected layouts as the display resolution on both axes, so it has to be derived
// from the same 96 that kDisplay passes to the routine.
constexpr int kDisplayLayoutDpi = displayLayoutDpi(96);
// A fixed clock makes the date line predictable. The one-digit minute and second also show the
// padding: the copies test looks for "21:07:05".
const QDateTime kMoment(QDate(2026, 12, 18), QTime(21, 7, 5));
// Pages are rasterised at this resolution.
constexpr int kRasterDpi = 50;
// The queue as the headless desktop creates it.
const char* const kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Every channel is either 0 or 255, so the on-or-off reading in colourAt gives back exactly these
// values and they can be compared with EXPECT_EQ.
constexpr Color kRed = rgbColor(255, 0, 0);
constexpr Color kGreen = rgbColor(0, 255, 0);
constexpr Color kBlue = rgbColor(0, 0, 255);

// A picture in four quadrants, red, green / blue, black, so a flip or a turn shows.
Picture quadrants(int width, int height, PixelFormat format) {
    Picture picture(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer halves: at 80 by 60 the left half is columns 0 to 39 and the top half rows 0
            // to 29. An odd size would give the extra column or row to the right or bottom.
            const bool left = x < width / 2;
            const bool top = y < height / 2;
            picture.setPixel(x, y, top ? (left ? kRed : kGreen) : (left ? kBlue : kBlack));
        }
    return picture;
}

// All jobs sent by the routine share one title and therefore one path. A test that prints must
// have the old file out of the way first, or its wait could be met by the PDF of an earlier job.
std::string pdfOfTheJobs() {
    return pdfPathForTitle(kPrintJobTitle);
}

CommandResult run(const std::vector<std::string>& argv) {
    CommandResult result = runCommand(argv, 30s);
    // A failing tool is recorded without ending the test, since a fatal assertion cannot be used
    // in a function that returns a value. Callers go on with whatever output there was.
    EXPECT_EQ(result.exitCode, 0) << argv[0] << ": " << result.err;
    return result;
}

// Words of a page as pdftotext -bbox gives them: the text and its top edge in points.
struct Word {
    std::string text;
    double top = 0;
};

std::vector<Word> wordsOf(const std::string& pdf) {
    std::vector<Word> words;
    const CommandResult html = run({"pdftotext", "-bbox", pdf, "-"});
    std::istringstream lines(html.out);
    std::string line;
    while (std::getline(lines, line)) {
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        const auto start = line.find("<word ");
        if (start == std::string::npos)
            continue;
        // All four numbers must be read; a line that gives fewer is passed over rather than
        // yielding a word with a made-up position.
        if (std::sscanf(line.c_str() + start,
                        "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &xMin, &yMin,
                        &xMax, &yMax) != 4)
            continue;
        // The first '>' after the tag's start closes the opening tag, so the text runs from there
        // to "</word>": `<word xMin="56" ...>Computer</word>` gives "Computer". Entities are kept
        // as written, not decoded.
        const auto open = line.find('>', start) + 1;
        words.push_back({line.substr(open, line.find("</word>") - open), yMin});
    }
    return words;
}

// The bounding box of the pixels that are not white (some channel below 200) in the rows
// above `bottom`.
QRect inkAbove(const QImage& page, int bottom) {
    // A default QRect is null, and uniting a null box with a pixel gives just that pixel, so the
    // first hit needs no special case. A page without ink returns the null box.
    QRect box;
    for (int y = 0; y < bottom && y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (const QRgb p = page.pixel(x, y); std::min({qRed(p), qGreen(p), qBlue(p)}) < 200)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The colour at a point of `area` given as fractions of its size, each channel taken as on or
// off, so the rasteriser's smoothing does not count.
Color colourAt(const QImage& page, const QRectF& area, double fx, double fy) {
    // With an area starting at x 10 and 40 wide, fx 0.25 reads column 20. Fractions of 0.25 and
    // 0.75 hit the middle of a quadrant, as far as possible from the blurred edges.
    const QColor colour =
        page.pixelColor(int(area.left() + fx * area.width()), int(area.top() + fy * area.height()));
    return rgbColor(colour.red() > 128 ? 255 : 0, colour.green() > 128 ? 255 : 0,
                    colour.blue() > 128 ? 255 : 0);
}

// Drives the real Qt printing service against the CUPS queue, with a scripted user interface and
// hooks that neither pause nor show anything. The tests judge the result from outside, by reading
// the PDF with command line tools.
class PrintOnCups : public ::testing::Test {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        if (pdfDir().empty())
            GTEST_SKIP() << "this desktop has no PDF printer";
        desktopApplication();
        // Kept from the start because a test may delete the queue, after which lpstat can no
        // longer tell the device; addQueue needs it to rebuild the same queue.
        device_ = deviceUri();
        ASSERT_FALSE(device_.empty());
        installedUi_.emplace(ui_);
        installedPrinting_.emplace(printing_);
        hooks_.showUnscaledPreview = [] {};
        // No real pause between steps, so tests do not take the time a user would be given to read
        // the messages.
        hooks_.wait = [](int) {};
        hooks_.processEvents = [] { QCoreApplication::processEvents(); };
        hooks_.showInfo = [this](const std::string& text, int) { announcements_.push_back(text); };
        hooks_.setProgress = [](int) {};
        // Reads the member at the moment of the call, so a test may set copies_ after SetUp.
        hooks_.copies = [this] { return copies_; };
        hooks_.currentDateTime = [] { return kMoment; };
        hooks_.closeDialog = [] {};
        hooks_.repaintDialog = [] {};
        // Clears the PDF left by an earlier test, which would otherwise satisfy waitForPdf before
        // the new job has arrived.
        std::remove(pdfOfTheJobs().c_str());
    }

    // This runs even when SetUp skipped or failed. An empty device_ then means the queue was never
    // looked up, and nothing is done to it.
    void TearDown() override {
        // Whatever a test did to the queue, the next one finds it as the desktop made it.
        if (!device_.empty() && !QPrinterInfo::availablePrinterNames().contains(kPdfQueue))
            addQueue();
        // Both commands are harmless on a queue that is already running. They go through
        // runCommand rather than run, so their exit codes do not decide the test.
        if (!device_.empty()) {
            runCommand({"cupsenable", kPdfQueue});
            runCommand({"cupsaccept", kPdfQueue});
        }
    }

    static std::string deviceUri() {
        // "device for PDF: cups-pdf:/kapturix-…"
        const CommandResult out = runCommand({"lpstat", "-v", kPdfQueue});
        // The blank after the colon matters: the colon within the URI itself is followed by a
        // slash, so only the one after the queue name matches.
        const auto colon = out.out.find(": ");
        if (out.exitCode != 0 || colon == std::string::npos)
            return {};
        std::string uri = out.out.substr(colon + 2);
        // Drops the trailing newline. If nothing but newlines is left, npos + 1 wraps to 0 and the
        // whole string is erased, which SetUp then reports as an empty device.
        uri.erase(uri.find_last_not_of("\n") + 1);
        return uri;
    }

    // "-E" after "-p" enables the queue and lets it accept jobs. The second command makes it the
    // default again, which the tests using kDefaultPrinterEntry depend on.
    void addQueue() {
        run({"lpadmin", "-p", kPdfQueue, "-E", "-v", device_, "-P", kCupsPdfPpd, "-o",
             "printer-is-shared=false", "-o", "pdftops-renderer-default=pdftocairo", "-o",
             "Label=0", "-o", "TitlePref=1"});
        run({"lpadmin", "-d", kPdfQueue});
    }

    // All three footer lines are switched on, which is why the tests that compute a layout
    // themselves set footerLines to 3. The texts are the ones looked up later in the PDF.
    PrintChoices choices() const {
        PrintChoices c;
        c.printerEntry = kPdfQueue;
        c.dateLine = true;
        c.infoLine = true;
        c.footerLine = true;
        c.footerText = "Fusszeile der Probe";
        c.computerName = "werkstatt";
        c.userName = "anna";
        c.systemText = "Linux (6.1)";
        return c;
    }

    // Does not wait for the PDF, and a platform::PrintError passes through to the caller, as the
    // failure tests need.
    void print(const Picture& picture, const PrintChoices& c) {
        PrintShownPicture(picture, c, kDisplay, hooks_);
    }

    // Prints and waits for the PDF of the job.
    void printAndWait(const Picture& picture, const PrintChoices& c) {
        print(picture, c);
        // A fatal assertion leaves only this function, not the test that called it; callers that
        // go on to read the PDF therefore check HasFatalFailure() first.
        ASSERT_TRUE(waitForPdf(pdfOfTheJobs(), 60s)) << "no complete " << pdfOfTheJobs();
    }

    // Opens the set-up dialog for the default printer, applies `change` to the printer object
    // it shows and closes it.
    void changeInPrinterSetup(const std::function<void(QPrinter&)>& change) {
        bool seen = false;
        // Queued before the dialog opens, because the call below does not return until the dialog
        // is closed; the timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            const auto dialog = [] {
                return qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            };
            // On failure this leaves only the lambda, with `seen` still false, so the check after
            // the dialog reports it as well.
            ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }, 10s));
            seen = true;
            change(*dialog()->printer());
            // The change was made on the printer object itself, so it does not rely on the dialog
            // being accepted.
            dialog()->reject();
        });
        ShowPrinterSetupFor(kDefaultPrinterEntry, [](int) {});
        EXPECT_TRUE(seen) << "no set-up dialog";
    }

    QImage raster(const std::string& pdf, const std::string& name) {
        const std::string base = environment_.tmpDir() + "/" + name;
        // "-singlefile" writes just one page and adds no page number, so the name is exactly base
        // plus ".ppm". If the tool fails, the image loaded below is null, and callers assert on
        // that.
        run({"pdftoppm", "-r", std::to_string(kRasterDpi), "-singlefile", pdf, base});
        return QImage(QString::fromStdString(base + ".ppm"));
    }

    TestEnvironment environment_;
    // The services are declared before the scoped registrations that refer to them. Members are
    // destroyed in reverse order, so the registrations go first and never outlive what they point
    // to.
    platform::ScriptedUi ui_;
    platform::QtPrinting printing_;
    std::optional<platform::ScopedService<platform::Ui>> installedUi_;
    std::optional<platform::ScopedService<platform::Printing>> installedPrinting_;
    PrintHooks hooks_;
    // Also serves as a counter of copies announced so far in the test of three copies.
    std::vector<std::string> announcements_;
    int copies_ = 1;
    std::string device_;
};

TEST_F(PrintOnCups, PrinterListIsTheQueueThenDefaultPrinter) {
    // ElementsAre fixes both order and count, so a further queue on the desktop would fail this
    // test.
    EXPECT_THAT(printerListEntries(printing_), ElementsAre(kPdfQueue, kDefaultPrinterEntry));
    EXPECT_EQ(printing_.defaultPrinterName(), kPdfQueue);
}

TEST_F(PrintOnCups, ThreeCopiesAreThreeJobsTitledKapturixBild) {
    copies_ = 3;
    // cups-pdf names each file after its job's title, so every copy replaces the last one's
    // file: before the next copy starts, the last one's PDF is taken aside.
    std::vector<std::string> copies;
    // The routine has to ask before each copy and once more after the last. The first call finds
    // no announcement and moves nothing; the next three move copy-1, copy-2 and copy-3, which
    // gives the 3 files expected below.
    hooks_.copies = [&] {
        if (!announcements_.empty()) {
            EXPECT_TRUE(waitForPdf(pdfOfTheJobs(), 60s)) << "copy " << announcements_.size();
            copies.push_back(environment_.tmpDir() + "/copy-" +
                             std::to_string(announcements_.size()) + ".pdf");
            // Moving the file also empties the shared path, so the next wait can only be met by
            // the next copy.
            std::rename(pdfOfTheJobs().c_str(), copies.back().c_str());
        }
        return copies_;
    };
    print(quadrants(80, 60, PixelFormat::Bits24), choices());

    EXPECT_EQ(copies.size(), 3u);
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy);
        const std::string text = run({"pdftotext", copy, "-"}).out;
        EXPECT_THAT(text, HasSubstr("21:07:05"));
        EXPECT_THAT(text, HasSubstr("Fusszeile der Probe"));
    }
    EXPECT_THAT(announcements_, ElementsAre("Kopie Nummer 1\r\nBild Gesendet nach PDF",
                                            "Kopie Nummer 2\r\nBild Gesendet nach PDF",
                                            "Kopie Nummer 3\r\nBild Gesendet nach PDF"));
    EXPECT_FALSE(ui_.busyPointerShown());
}

TEST_F(PrintOnCups, PictureLandsWhereTheLayoutSaysWithItsColours) {
    // The raster shows the whole sheet, while the layout counts from the corner of the printable
    // area. This printer supplies the margin between the two.
    QPrinter reference(QPrinterInfo::printerInfo(kPdfQueue), QPrinter::HighResolution);
    const QPoint margin = reference.pageLayout().paintRectPixels(reference.resolution()).topLeft();

    struct Case {
        const char* name;
        PixelFormat format;
    };
    // The same four colours must survive both the direct format and the route through a palette.
    for (const Case& c : {Case{"24 bits", PixelFormat::Bits24},
                          Case{"8 bits, halftone palette", PixelFormat::Bits8}}) {
        SCOPED_TRACE(c.name);
        std::remove(pdfOfTheJobs().c_str());
        const Picture picture = quadrants(160, 120, c.format);
        const PrintChoices chosen = choices();
        printAndWait(picture, chosen);
        if (HasFatalFailure())
            return;

        // The layout for what the service reports of the printer.
        printing_.selectPrinter(kPdfQueue);
        printing_.setOrientation(platform::PageOrientation::Portrait);
        // Asked for only after the printer and orientation are set, since resolution and printable
        // area depend on both.
        const platform::Resolution dpi = printing_.resolution();
        const platform::DeviceSize area = printing_.printableArea();
        LayoutChoices layoutChoices;
        layoutChoices.footerLines = 3;
        // Has to come before lineHeight() below, which measures the font that is currently set.
        printing_.setFont(kFooterFontFamily, kFooterFontPoints);
        const PageLayout layout =
            layoutPage({area.width, area.height, dpi.x, dpi.y, kDisplayLayoutDpi, kDisplayLayoutDpi,
                        printing_.lineHeight()},
                       160, 120, layoutChoices);

        const QImage page = raster(pdfOfTheJobs(), "page");
        ASSERT_FALSE(page.isNull());
        // Turns printer pixels into raster pixels: at 1200 dpi the factor is 50 / 1200, so 2400
        // printer pixels become 100 columns.
        const double scale = double(kRasterDpi) / dpi.x;
        const QRectF expected((margin.x() + layout.x) * scale, (margin.y() + layout.y) * scale,
                              layout.width * scale, layout.height * scale);
        // Stops just above the footer, whose text would otherwise count as ink and stretch the box
        // downwards.
        const QRect ink = inkAbove(page, int((margin.y() + layout.footerTop) * scale) - 1);
        // Within the rasteriser's rounding: a pixel at each edge.
        EXPECT_NEAR(ink.left(), expected.left(), 1.5);
        EXPECT_NEAR(ink.top(), expected.top(), 1.5);
        // QRect's right() and bottom() name the last pixel inside the box, one less than the outer
        // edge that the QRectF holds.
        EXPECT_NEAR(ink.right() + 1, expected.right(), 1.5);
        EXPECT_NEAR(ink.bottom() + 1, expected.bottom(), 1.5);

        EXPECT_EQ(colourAt(page, expected, 0.25, 0.25), kRed);
        EXPECT_EQ(colourAt(page, expected, 0.75, 0.25), kGreen);
        EXPECT_EQ(colourAt(page, expected, 0.25, 0.75), kBlue);
        EXPECT_EQ(colourAt(page, expected, 0.75, 0.75), kBlack);
    }
}

TEST_F(PrintOnCups, FooterLinesInOrderOneTextHeightApart) {
    // The footer allowance of 48 printer pixels a line is about one line's height at 300 dpi.
    // The quality chosen in the set-up dialog carries over.
    constexpr int kDpi = 300;
    changeInPrinterSetup([](QPrinter& printer) { printer.setResolution(kDpi); });
    printing_.selectPrinter(kPdfQueue);
    // Fatal, because every position computed below assumes 300 dpi; it also proves that the
    // dialog's choice reached the service.
    ASSERT_EQ(printing_.resolution().x, kDpi);
    printAndWait(quadrants(80, 60, PixelFormat::Bits24), choices());
    if (HasFatalFailure())
        return;

    const std::string text = run({"pdftotext", pdfOfTheJobs(), "-"}).out;
    // Only the part before the first double blank is searched for, as the PDF text would show such
    // a gap as a single one. Without a double blank the whole line is used.
    const std::string date = dateLineText(kMoment);
    // pdftotext joins the words of a line with one blank.
    const auto datePos = text.find(date.substr(0, date.find("  ")));
    const auto infoPos =
        text.find("Computer Name : werkstatt Benutzer : anna Betriebsystem : Linux (6.1)");
    const auto footerPos = text.find("Fusszeile der Probe");
    ASSERT_NE(datePos, std::string::npos) << text;
    ASSERT_NE(infoPos, std::string::npos) << text;
    ASSERT_NE(footerPos, std::string::npos) << text;
    EXPECT_LT(datePos, infoPos);
    EXPECT_LT(infoPos, footerPos);
    // "Arial" is Liberation Sans here.
    EXPECT_THAT(run({"pdffonts", pdfOfTheJobs()}).out, HasSubstr("LiberationSans"));

    // Line tops: the footer's start below the picture area, then one text height each.
    QPrinter reference(QPrinterInfo::printerInfo(kPdfQueue), QPrinter::HighResolution);
    reference.setResolution(kDpi);
    const double dpi = reference.resolution();
    const double marginTop = reference.pageLayout().paintRectPixels(int(dpi)).top();
    // Measured against the printer as paint device, so the height is in printer pixels and not in
    // those of the screen.
    const int lineHeight =
        QFontMetrics(QFont(kFooterFontFamily, kFooterFontPoints), &reference).height();
    const platform::DeviceSize area{reference.width(), reference.height()};
    LayoutChoices layoutChoices;
    layoutChoices.footerLines = 3;
    const PageLayout layout = layoutPage({area.width, area.height, int(dpi), int(dpi),
                                          kDisplayLayoutDpi, kDisplayLayoutDpi, lineHeight},
                                         80, 60, layoutChoices);
    // Returns -1 for a word that is not on the page, so the comparisons below fail instead of
    // passing by accident.
    const auto topOf = [&](const std::string& firstWord) {
        for (const Word& word : wordsOf(pdfOfTheJobs()))
            if (word.text == firstWord)
                return word.top;
        return -1.0;
    };
    // A PDF point is 1/72 inch, so at 300 dpi one printer pixel is 0.24 points and 100 pixels are
    // 24.
    const double points = 72.0 / dpi;
    const double first = (marginTop + layout.footerTop) * points;
    const double dateTop = topOf(date.substr(0, date.find(' ')));
    // pdftotext puts a word's top a little above the font's ascent: within a quarter line.
    EXPECT_NEAR(dateTop, first, 3.0);
    // The offset between a word's top and its line's start is the same for each line and cancels
    // in the difference, which allows 0.5 points here against 3.0 for the absolute position.
    EXPECT_NEAR(topOf("Computer") - dateTop, lineHeight * points, 0.5);
    EXPECT_NEAR(topOf("Fusszeile") - dateTop, 2 * lineHeight * points, 0.5);
}

// The page height of a PDF in points, from pdfinfo's "Page size:   595.276 x 841.89 pts".
double pageHeightOf(const std::string& pdf) {
    const std::string info = run({"pdfinfo", pdf}).out;
    double width = 0, height = 0;
    // A blank in the sscanf format matches any run of blanks, so the column padding does not
    // matter. A missing or unreadable entry gives 0, which the caller's ASSERT_GT catches.
    const auto at = info.find("Page size:");
    if (at == std::string::npos ||
        std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height) != 2)
        return 0;
    return height;
}

TEST_F(PrintOnCups, EveryFooterLineIsOnThePageAtTheQueuesResolution) {
    // At 1200 dpi a line of the footer font is about four times its allowance of 48; the
    // picture area gives way so that all three lines fit, in portrait and in landscape.
    printing_.selectPrinter(kPdfQueue);
    // Guards the premise of the test: at a low resolution a line would fit its allowance and the
    // picture area would never have to give way.
    ASSERT_GE(printing_.resolution().y, 1200);
    for (const bool portrait : {true, false}) {
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        std::remove(pdfOfTheJobs().c_str());
        PrintChoices chosen = choices();
        chosen.portrait = portrait;
        printAndWait(quadrants(80, 60, PixelFormat::Bits24), chosen);
        if (HasFatalFailure())
            return;
        const std::string text = run({"pdftotext", pdfOfTheJobs(), "-"}).out;
        const std::string date = dateLineText(kMoment);
        EXPECT_THAT(text, HasSubstr(date.substr(0, date.find("  "))));
        EXPECT_THAT(text, HasSubstr("Computer Name : werkstatt"));
        EXPECT_THAT(text, HasSubstr("Fusszeile der Probe"));

        // Each line's box lies within the page.
        const double pageHeight = pageHeightOf(pdfOfTheJobs());
        ASSERT_GT(pageHeight, 0);
        const CommandResult boxes = run({"pdftotext", "-bbox", pdfOfTheJobs(), "-"});
        std::istringstream lines(boxes.out);
        std::string line;
        // Counted so that the loop cannot pass by finding nothing to check.
        int words = 0;
        while (std::getline(lines, line)) {
            double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
            const auto start = line.find("<word ");
            if (start == std::string::npos ||
                std::sscanf(line.c_str() + start,
                            "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &xMin,
                            &yMin, &xMax, &yMax) != 4)
                continue;
            ++words;
            EXPECT_GE(yMin, 0) << line;
            EXPECT_LE(yMax, pageHeight) << line;
        }
        // The information line alone has eleven words, counting each colon, so ten is reached
        // easily once the output is parsed at all.
        EXPECT_GE(words, 10);
    }
}

// For each way of stopping the queue, the print must throw with the matching reason and the
// queue's name, and the same print must succeed once the queue is back.
TEST_F(PrintOnCups, ADisabledOrRejectingQueueIsAnErrorUntilItIsBack) {
    struct Case {
        const char* stop;
        const char* restart;
        const char* message;
    };
    for (const Case& c : {Case{"cupsdisable", "cupsenable", "ist deaktiviert"},
                          Case{"cupsreject", "cupsaccept", "nimmt keine Druckaufträge an"}}) {
        SCOPED_TRACE(c.stop);
        std::remove(pdfOfTheJobs().c_str());
        run({c.stop, kPdfQueue});
        try {
            print(quadrants(80, 60, PixelFormat::Bits24), choices());
            // Reached only if no exception came. It is not fatal, so the queue is still restarted
            // below.
            ADD_FAILURE() << "printed on a stopped queue";
        } catch (const platform::PrintError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
            EXPECT_THAT(error.what(), HasSubstr("\"PDF\""));
        }
        // The busy pointer must be gone after an exception too, not just after a finished print.
        EXPECT_FALSE(ui_.busyPointerShown());

        run({c.restart, kPdfQueue});
        printAndWait(quadrants(80, 60, PixelFormat::Bits24), choices());
    }
}

TEST_F(PrintOnCups, ADeletedQueueIsAnErrorUntilItIsBack) {
    run({"lpadmin", "-x", kPdfQueue});
    // Waits for Qt's own list to drop the queue, since the checks below read the printers through
    // Qt.
    ASSERT_TRUE(waitFor([] { return QPrinterInfo::availablePrinterNames().isEmpty(); }, 10s));
    // The default entry stays in the list even when there is no printer behind it, so a user can
    // still pick it; the loop below covers that choice.
    EXPECT_THAT(printerListEntries(printing_), ElementsAre(kDefaultPrinterEntry));
    for (const char* entry : {kPdfQueue, kDefaultPrinterEntry}) {
        SCOPED_TRACE(entry);
        PrintChoices chosen = choices();
        chosen.printerEntry = entry;
        try {
            print(quadrants(80, 60, PixelFormat::Bits24), chosen);
            ADD_FAILURE() << "printed without a printer";
        } catch (const platform::PrintError& error) {
            // Naming the deleted queue and asking for the default must both end in this exact
            // message.
            EXPECT_STREQ(error.what(), "Es ist kein Drucker installiert.");
        }
    }

    addQueue();
    printAndWait(quadrants(80, 60, PixelFormat::Bits24), choices());
}

TEST_F(PrintOnCups, SetUpChoicesCarryOverButPrinterAndOrientationAreTheRoutines) {
    // A5 landscape in the set-up dialog: the next job keeps the paper and takes the
    // orientation the routine sets.
    changeInPrinterSetup([](QPrinter& printer) {
        printer.setPageSize(QPageSize(QPageSize::A5));
        // Set on purpose against the routine's portrait, so the test can tell a setting that
        // carries over, the paper, from one that is overruled.
        printer.setPageOrientation(QPageLayout::Landscape);
    });
    printAndWait(quadrants(80, 60, PixelFormat::Bits24), choices());
    if (HasFatalFailure())
        return;
    const std::string info = run({"pdfinfo", pdfOfTheJobs()}).out;
    EXPECT_THAT(info, HasSubstr("(A5)"));
    double width = 0, height = 0;
    const auto size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos) << info;
    // A5 is about 420 by 595 points, so upright paper has the smaller number first.
    ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf", &width, &height), 2);
    EXPECT_LT(width, height) << "portrait, as the routine sets it";
}

TEST_F(PrintOnCups, LandscapeUnlessPortrait) {
    PrintChoices chosen = choices();
    chosen.portrait = false;
    printAndWait(quadrants(80, 60, PixelFormat::Bits24), chosen);
    if (HasFatalFailure())
        return;
    // The sheet stays A4 upright; the landscape page is on it turned a quarter to the left, so
    // the picture's top-left (red) corner is at the bottom left.
    const QImage page = raster(pdfOfTheJobs(), "landscape");
    ASSERT_FALSE(page.isNull());
    EXPECT_LT(page.width(), page.height());
    // Collects strongly coloured pixels only: red, green and blue differ by 255 between channels,
    // while black, grey and white differ by 0. Footer text is thus left out, and the three
    // coloured quadrants still touch all four edges, so the box spans the whole picture.
    QRect coloured;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (const QRgb p = page.pixel(x, y); std::max({qRed(p), qGreen(p), qBlue(p)}) -
                                                     std::min({qRed(p), qGreen(p), qBlue(p)}) >
                                                 128)
                coloured |= QRect(x, y, 1, 1);
    ASSERT_FALSE(coloured.isEmpty());
    EXPECT_GT(coloured.height(), coloured.width()) << "the picture is wider than tall";
    // A quarter turn to the left takes a picture point (u, v) to (v, 1 - u) on the sheet: red at
    // (0.25, 0.25) goes to (0.25, 0.75), and green at (0.75, 0.25) goes to (0.25, 0.25).
    EXPECT_EQ(colourAt(page, coloured, 0.25, 0.75), kRed);
    EXPECT_EQ(colourAt(page, coloured, 0.25, 0.25), kGreen);
    EXPECT_EQ(colourAt(page, coloured, 0.75, 0.75), kBlue);
    EXPECT_EQ(colourAt(page, coloured, 0.75, 0.25), kBlack);
}

TEST_F(PrintOnCups, AnAbandonedJobPrintsNothing) {
    // lpstat prints one line per job, so counting newlines counts the completed jobs.
    const auto completedJobs = [] {
        const std::string out = run({"lpstat", "-W", "completed", "-o", kPdfQueue}).out;
        return std::count(out.begin(), out.end(), '\n');
    };
    const auto before = completedJobs();
    printing_.selectPrinter(kPdfQueue);
    {
        // The job is drawn on but never finished; leaving the block destroys it, and that is what
        // abandons it.
        std::unique_ptr<platform::PrintJob> job = printing_.beginJob(kPrintJobTitle);
        job->printBitmap(0, 0, 800, 600, quadrants(80, 60, PixelFormat::Bits24));
    }
    // A job sent afterwards is the only one that arrives.
    printAndWait(quadrants(80, 60, PixelFormat::Bits24), choices());
    // Compared with the count from before, since earlier tests leave completed jobs on the same
    // queue. Had the abandoned job been sent as well, the difference would be 2.
    EXPECT_EQ(completedJobs(), before + 1);
}

// Uses no fixture because it needs the desktop's screen but no printer.
TEST(PrintOnCupsResolution, DisplayResolutionOfTheHeadlessScreen) {
    KAPTURIX_REQUIRE_DESKTOP();
    desktopApplication();
    const platform::Resolution display = platform::displayResolution();
    EXPECT_EQ(display.x, 96);
    EXPECT_EQ(display.y, 96);
}

} // namespace
