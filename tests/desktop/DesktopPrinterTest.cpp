// The printer of the headless desktop: a page printed to the queue "PDF" lands as a PDF file.
#include "tests/support/Desktop.h"

#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

using namespace kapturix::test;
using ::testing::HasSubstr;

TEST(DesktopPrinter, PrintedPageLandsAsPdfNamedAfterTheJobTitle) {
    KAPTURIX_REQUIRE_DESKTOP();
    if (pdfDir().empty())
        GTEST_SKIP() << "this desktop has no PDF printer";
    TestEnvironment environment;
    desktopApplication();
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), kPdfQueue);
    QPrinterInfo queue = QPrinterInfo::printerInfo(kPdfQueue);
    ASSERT_FALSE(queue.isNull()) << "Qt does not list the queue " << kPdfQueue;

    const QString title = "Kapturix desktop probe";
    QPrinter printer(queue, QPrinter::HighResolution);
    printer.setDocName(title);
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    const QRect page = painter.viewport();
    painter.setFont(QFont("Arial", 10));
    painter.drawText(QPoint(0, page.height() / 10), title);
    // A black square in the middle of the page, white all around it.
    painter.fillRect(
        QRect(page.width() / 4, page.height() / 4, page.width() / 2, page.height() / 2), Qt::black);
    ASSERT_TRUE(painter.end());

    const std::string pdf = pdfPathForTitle(title.toStdString());
    ASSERT_TRUE(waitForPdf(pdf, 60s)) << "no complete " << pdf;

    auto text = runCommand({"pdftotext", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr(title.toStdString()));

    // At 20 dpi an A4 page (595.3 x 841.9 points) is 166 x 234 pixels, rounded up.
    const std::string raster = environment.tmpDir() + "/page";
    auto render = runCommand({"pdftoppm", "-r", "20", "-gray", "-singlefile", pdf, raster});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    QImage image(QString::fromStdString(raster + ".pgm"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(166, 234));
    EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() / 2)), 32);
    EXPECT_GT(qGray(image.pixel(image.width() / 8, image.height() * 7 / 8)), 224);
}
