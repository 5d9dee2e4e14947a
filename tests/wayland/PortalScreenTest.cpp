// Screen copies through the desktop portal on sway: equal to grim's, both outputs at their
// scales, errors and recovery of the portal, the focused window's rectangles.
#include "platform/wayland/PortalScreen.h"
#include "picture/Picture.h"
#include "picture/PictureImage.h"
#include "tests/wayland/WaylandDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include <stdexcept>

using namespace kapturix;
using namespace kapturix::test;
using platform::PortalScreen;
using platform::ScreenRect;

namespace {

// Where the wlr backend leaves its pictures, whoever asks.
const QString kPortalPicture = QStringLiteral("/tmp/out.png");

class PortalScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        waylandApplication();
        ASSERT_TRUE(swayCommand("output * bg #203040 solid_color"));
    }

    // Waits until the background of every output shows in grim's picture at the top left.
    static bool backgroundShows(const QColor& colour) {
        return waitUntil([&] {
            const QImage desktop = grimPicture();
            return !desktop.isNull() && desktop.pixelColor(1, 1) == colour;
        });
    }
};

struct Output {
    QString name;
    QRect logical;
    double scale;
    QSize device;
};

std::vector<Output> swayOutputs() {
    std::vector<Output> outputs;
    for (const QJsonValue& value : swayQuery("get_outputs").array()) {
        const QJsonObject o = value.toObject();
        const QJsonObject mode = o.value("current_mode").toObject();
        outputs.push_back({o.value("name").toString(),
                           rectOf(o.value("rect")),
                           o.value("scale").toDouble(),
                           {mode.value("width").toInt(), mode.value("height").toInt()}});
    }
    return outputs;
}

double highestScale(const std::vector<Output>& outputs) {
    double scale = 0;
    for (const Output& o : outputs)
        scale = std::max(scale, o.scale);
    return scale;
}

// `skip` holds pixels that may differ.
::testing::AssertionResult samePixels(const QImage& expected, const QImage& actual,
                                      const std::vector<QRect>& skip = {}) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "size " << actual.width() << " x " << actual.height() << " instead of "
               << expected.width() << " x " << expected.height();
    const QImage a = expected.convertToFormat(QImage::Format_RGB32);
    const QImage b = actual.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((rowA[x] & 0xffffff) != (rowB[x] & 0xffffff) &&
                std::none_of(skip.begin(), skip.end(),
                             [&](const QRect& r) { return r.contains(x, y); })) {
                if (differing++ == 0)
                    first = {x, y};
            }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at " << first.x() << ", " << first.y() << ": "
           << std::hex << b.pixel(first) << " instead of " << a.pixel(first);
}

QImage imageOf(const Picture& picture) {
    return toQImage(picture);
}

// Every pixel of `area` in `image` is `colour`.
::testing::AssertionResult isSolid(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << " is "
                       << image.pixelColor(x, y).name().toStdString() << " instead of "
                       << colour.name().toStdString();
    return ::testing::AssertionSuccess();
}

// The outermost pixels of each output drawn larger than its own pixels: grim's scaling reads
// past the output's edge there (darker), the portal's repeats the edge. Inside, both agree.
std::vector<QRect> scaledOutputEdges(const std::vector<Output>& outputs, const QRect& within) {
    std::vector<QRect> edges;
    const double scale = highestScale(outputs);
    for (const Output& o : outputs) {
        if (o.scale == scale)
            continue;
        const QRect r = QRect(o.logical.topLeft() * scale, o.logical.size() * scale)
                            .translated(-within.topLeft());
        edges.push_back({r.left(), r.top(), r.width(), 1});
        edges.push_back({r.left(), r.bottom(), r.width(), 1});
        edges.push_back({r.left(), r.top(), 1, r.height()});
        edges.push_back({r.right(), r.top(), 1, r.height()});
    }
    return edges;
}

// The process that owns the portal frontend's name on the session bus.
uint portalFrontendPid() {
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid("org.freedesktop.portal.Desktop");
    return pid.isValid() ? pid.value() : 0;
}

TEST_F(PortalScreenTest, DesktopCopyEqualsGrimsPictureOfTheSameMoment) {
    ColourWindow left(QColor(200, 60, 40), "Kapturix probe left");
    ColourWindow right(QColor(40, 160, 90), "Kapturix probe right");
    ASSERT_TRUE(showAndWaitDrawn(left, QColor(200, 60, 40)));
    ASSERT_TRUE(showAndWaitDrawn(right, QColor(40, 160, 90)));

    PortalScreen screen;
    const platform::ScreenSize size = screen.size();
    Picture copy;
    screen.copyArea({0, 0, size.width, size.height}, copy);
    const QImage grim = grimPicture();
    const std::vector<Output> outputs = swayOutputs();
    const QRect whole(0, 0, size.width, size.height);
    EXPECT_TRUE(samePixels(grim, imageOf(copy), scaledOutputEdges(outputs, whole)));
    EXPECT_EQ(copy.format(), PixelFormat::Display);

    // A part is the same part of the desktop.
    const ScreenRect part{size.width / 3, 17, size.width / 3 + 401, 317};
    screen.copyArea(part, copy);
    const QRect partRect(part.left, part.top, part.width(), part.height());
    EXPECT_TRUE(
        samePixels(grim.copy(partRect), imageOf(copy), scaledOutputEdges(outputs, partRect)));
    EXPECT_FALSE(QFile::exists(kPortalPicture)) << "the screenshot was left in /tmp";
}

TEST_F(PortalScreenTest, BothOutputsShowAtTheHighestScale) {
    const std::vector<Output> outputs = swayOutputs();
    ASSERT_EQ(outputs.size(), 2u) << "the desktop should have two outputs";
    const QColor colours[] = {QColor(230, 20, 20), QColor(20, 20, 230)};
    for (size_t i = 0; i < outputs.size(); ++i)
        ASSERT_TRUE(swayCommand(
            QStringLiteral("output %1 bg %2 solid_color").arg(outputs[i].name, colours[i].name())));
    ASSERT_TRUE(waitUntil([&] {
        const QImage desktop = grimPicture();
        const double scale = highestScale(outputs);
        for (size_t i = 0; i < outputs.size(); ++i) {
            const QPoint corner = outputs[i].logical.topLeft() * scale + QPoint(2, 2);
            if (desktop.isNull() || desktop.pixelColor(corner) != colours[i])
                return false;
        }
        return true;
    }));

    PortalScreen screen;
    const platform::ScreenSize size = screen.size();
    const double scale = highestScale(outputs);
    QRect layout;
    for (const Output& o : outputs)
        layout |= o.logical;
    EXPECT_EQ(size.width, qRound(layout.width() * scale));
    EXPECT_EQ(size.height, qRound(layout.height() * scale));
    Picture copy;
    screen.copyArea({0, 0, size.width, size.height}, copy);
    const QImage desktop = imageOf(copy);
    ASSERT_EQ(desktop.size(), QSize(size.width, size.height));

    for (size_t i = 0; i < outputs.size(); ++i) {
        const Output& o = outputs[i];
        const QRect area(o.logical.topLeft() * scale, o.logical.size() * scale);
        SCOPED_TRACE(o.name.toStdString());
        // The background fills the output but for the bar at its bottom (and the outermost
        // pixels of a scaled one, which blend with its edge).
        EXPECT_TRUE(isSolid(desktop, area.adjusted(1, 1, -1, -area.height() / 4), colours[i]));
        if (o.scale == scale) // at the picture's scale: the output's own device pixels
            EXPECT_TRUE(samePixels(grimPicture(o.name), desktop.copy(area)));
        else // larger than the output's device pixels
            EXPECT_GT(area.width(), o.device.width());
    }
}

TEST_F(PortalScreenTest, ErrorsWithoutAnswerAndWithoutPortalThenCopiesAgain) {
    PortalScreen screen({1500});
    const platform::ScreenSize size = screen.size();
    const ScreenRect whole{0, 0, size.width, size.height};
    Picture copy;
    screen.copyArea(whole, copy); // starts the frontend if it is not running yet

    // A frontend that does not answer: an error after the bounded wait, the picture empty.
    const uint frontend = portalFrontendPid();
    ASSERT_NE(frontend, 0u);
    ASSERT_EQ(::kill(pid_t(frontend), SIGSTOP), 0);
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(screen.copyArea(whole, copy), std::runtime_error);
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_TRUE(copy.isEmpty());
    ASSERT_EQ(::kill(pid_t(frontend), SIGCONT), 0);

    // Back again, the next copy works; the late answer to the abandoned request leaves no
    // picture behind either.
    screen.copyArea(whole, copy);
    EXPECT_TRUE(samePixels(grimPicture(), imageOf(copy),
                           scaledOutputEdges(swayOutputs(), {0, 0, size.width, size.height})));
    EXPECT_TRUE(waitUntil([] { return !QFile::exists(kPortalPicture); }, 3000))
        << "the late screenshot was left in /tmp";

    // A stopped frontend is started again by the bus on the next request.
    ASSERT_EQ(::kill(pid_t(frontend), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return portalFrontendPid() != frontend; }));
    screen.copyArea(whole, copy);
    EXPECT_EQ(copy.width(), size.width);

    // A bus without any portal: an error at once.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile config(folder.filePath("bus.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(
                     "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy>"
                     "</busconfig>")
                     .arg(folder.filePath("bus"))
                     .toUtf8());
    config.close();
    QProcess bus;
    bus.start("dbus-daemon",
              {"--nofork", "--print-address=1", "--config-file=" + config.fileName()});
    ASSERT_TRUE(bus.waitForStarted());
    // The address is printed once the bus takes connections.
    ASSERT_TRUE(waitUntil([&] { return bus.canReadLine(); }));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    // In a process of its own whose session bus that is.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=PortalScreenWithoutPortal.*"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    bus.terminate();
    bus.waitForFinished();
}

// Run by the case above on a session bus without a portal.
TEST(PortalScreenWithoutPortal, DISABLED_CopiesFailAtOnce) {
    // No windows here: a toolkit on that bus would wait for the desktop's settings.
    int argc = 1;
    char name[] = "kapturix-without-portal";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    PortalScreen screen({1500, {}});
    Picture copy;
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(screen.copyArea({0, 0, 10, 10}, copy), std::runtime_error);
    EXPECT_THROW(screen.size(), std::runtime_error);
    EXPECT_LT(waited.elapsed(), 1500) << "a missing portal is known at once";
}

TEST_F(PortalScreenTest, FocusedWindowIsSwaysInTheCopysPixels) {
    const QColor leftColour(250, 200, 0), rightColour(0, 200, 250);
    ColourWindow left(leftColour, "Kapturix focus left");
    ASSERT_TRUE(showAndWaitDrawn(left, leftColour));
    // The other one on the second output, whose scale differs from the picture's.
    ColourWindow right(rightColour, "Kapturix focus right");
    ASSERT_TRUE(showAndWaitDrawn(right, rightColour));
    const std::vector<Output> outputs = swayOutputs();
    ASSERT_EQ(outputs.size(), 2u);
    ASSERT_TRUE(swayCommand("[title=\"Kapturix focus right\"] move container to output " +
                            outputs[1].name));
    ASSERT_TRUE(showAndWaitDrawn(right, rightColour));

    PortalScreen screen;
    const double scale = highestScale(outputs);
    for (ColourWindow* window : {&left, &right}) {
        const QString title = window->windowTitle();
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(swayCommand("[title=\"" + title + "\"] focus"));
        ASSERT_TRUE(waitUntil([&] { return swayFocusedNode().value("name").toString() == title; }));
        const QJsonObject node = swayFocusedNode();

        const platform::WindowId id = screen.foregroundWindow();
        EXPECT_EQ(id, platform::WindowId(node.value("id").toInteger()));
        const QRect outer = rectOf(node.value("rect"));
        const QRect content = rectOf(node.value("window_rect")).translated(outer.topLeft());
        auto inPicture = [&](const QRect& logical) {
            return ScreenRect{int32_t(qRound(logical.left() * scale)),
                              int32_t(qRound(logical.top() * scale)),
                              int32_t(qRound((logical.left() + logical.width()) * scale)),
                              int32_t(qRound((logical.top() + logical.height()) * scale))};
        };
        EXPECT_EQ(screen.outerRect(id), inPicture(outer));
        const ScreenRect client = screen.clientRect(id);
        EXPECT_EQ(client, inPicture(content));

        // The client area cut from the copy is the window's colour through and through (but
        // for the edge pixels an output's own scale blends).
        Picture copy;
        screen.copyArea(client, copy);
        const QImage image = imageOf(copy);
        const QColor colour = window == &left ? leftColour : rightColour;
        EXPECT_TRUE(isSolid(image, image.rect().adjusted(2, 2, -2, -2), colour));
    }

    // Nothing focused but a workspace: no window, and its rectangles are the whole screen.
    ASSERT_TRUE(swayCommand("workspace kapturix-empty"));
    ASSERT_TRUE(
        waitUntil([] { return swayFocusedNode().value("type").toString() == "workspace"; }));
    EXPECT_EQ(screen.foregroundWindow(), 0u);
    const platform::ScreenSize size = screen.size();
    EXPECT_EQ(screen.outerRect(0), (ScreenRect{0, 0, size.width, size.height}));
    ASSERT_TRUE(swayCommand("workspace back_and_forth"));
}

} // namespace
