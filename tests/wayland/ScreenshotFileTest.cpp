// The portal's picture files: removed after reading only where they lie in a temporary folder.
#include "platform/wayland/ScreenshotPortal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kapturix::platform::ScreenshotPortal;

namespace {

bool writeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("picture") == 7;
}

TEST(ScreenshotFileTest, RemovesFilesBelowTemporaryFoldersOnly) {
    QTemporaryDir temporary(QDir::tempPath() + "/shot-XXXXXX");
    ASSERT_TRUE(temporary.isValid());
    const QString inTemp = temporary.filePath("out.png");
    ASSERT_TRUE(writeFile(inTemp));
    EXPECT_TRUE(ScreenshotPortal::removeIfTemporary(inTemp));
    EXPECT_FALSE(QFile::exists(inTemp));

    // The user's own folders stay untouched, also when the path only passes through /tmp.
    QTemporaryDir own(KAPTURIX_NON_TEMPORARY_DIR "/shot-XXXXXX");
    ASSERT_TRUE(own.isValid());
    const QString outside = own.filePath("Bildschirmfoto.png");
    ASSERT_TRUE(writeFile(outside));
    EXPECT_FALSE(ScreenshotPortal::removeIfTemporary(outside));
    const QString dotted = "/tmp/.." + outside;
    ASSERT_TRUE(QFile::exists(dotted));
    EXPECT_FALSE(ScreenshotPortal::removeIfTemporary(dotted));
    // A link in /tmp to it is not followed, nor removed.
    const QString link = temporary.filePath("link.png");
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_FALSE(ScreenshotPortal::removeIfTemporary(link));
    EXPECT_TRUE(QFile::exists(outside));

    // Folders are never removed, and a missing file is no error.
    EXPECT_FALSE(ScreenshotPortal::removeIfTemporary(temporary.path()));
    EXPECT_FALSE(ScreenshotPortal::removeIfTemporary(temporary.filePath("missing.png")));
    EXPECT_TRUE(QDir(temporary.path()).exists());
}

} // namespace
