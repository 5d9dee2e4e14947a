// The portal's picture files: removed after reading only where they lie in a temporary folder.
#include "platform/wayland/ScreenshotPortal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kapturix::platform::ScreenshotPortal;

namespace {

// True when `folder` lies in one of the temporary folders the portal's files may come from.
bool isBelowTemporaryFolder(const QString& folder) {
    const QString real = QDir(folder).canonicalPath() + '/';
    QStringList temporary{"/tmp/", "/var/tmp/", QDir(QDir::tempPath()).canonicalPath() + '/'};
    if (const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        temporary << QDir(QString::fromLocal8Bit(runtime)).canonicalPath() + '/';
    for (const QString& t : temporary)
        if (real.startsWith(t))
            return true;
    return false;
}

// A folder of the user's own outside every temporary folder: the build folder, unless the
// checkout itself lies in /tmp, else the home or a system folder root may write.
QString nonTemporaryFolder() {
    for (const QString& candidate :
         {QString(KAPTURIX_NON_TEMPORARY_DIR), QDir::homePath(), QString("/var/lib")})
        if (QFileInfo(candidate).isWritable() && !isBelowTemporaryFolder(candidate))
            return candidate;
    return {};
}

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
    const QString ownFolder = nonTemporaryFolder();
    ASSERT_FALSE(ownFolder.isEmpty()) << "no writable folder outside the temporary ones";
    QTemporaryDir own(ownFolder + "/shot-XXXXXX");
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
