// The preview's picture control with a picture that Qt cannot make one image of.
#include "dialog/PreviewImage.h"
#include "picture/Picture.h"
#include "picture/PictureImage.h"
#include "tests/support/OffscreenApplication.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace kapturix;
using kapturix::test::offscreenApplication;

namespace {

// True when the control painted anything but its white background.
bool paintedSomething(PreviewImage& preview) {
    const QImage shot = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

TEST(PreviewImage, StretchedAPictureTooWideForQtSaysSoInsteadOfStayingBlank) {
    offscreenApplication();
    // 1 bit per pixel keeps the picture at 37.5 MB; no Qt image holds a row of its width.
    const int width = 300000000;
    Picture picture(width, 2, PixelFormat::Bits1, Palette({kBlack, rgbColor(255, 255, 255)}));
    picture.fill(rgbColor(255, 255, 255)); // white, so only a message shows on the white
    PreviewImage preview;
    preview.setAutoSize(false);
    preview.resize(400, 80);
    preview.setStretch(true);
    preview.setPicture(QSize(width, 2), [&](const QRect& part) { return toQImage(picture, part); });
    ASSERT_TRUE(preview.picture().isNull()) << "Qt made an image of it after all";
    EXPECT_TRUE(paintedSomething(preview));
}

} // namespace
