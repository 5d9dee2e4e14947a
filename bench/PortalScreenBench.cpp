// Whole-desktop copies through the desktop portal against grim writing PPM and PNG, on the
// headless Wayland desktop: scripts/headless-wayland-desktop run -- build/bench/portal_screen_bench
#include "picture/Picture.h"
#include "platform/wayland/PortalScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The median of `rounds` runs of `step`, in milliseconds.
double medianMs(int rounds, const std::function<void()>& step) {
    // Needs at least one round; with 15 the median is the eighth time in order.
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        // Nanoseconds divided by a million keep the fractions that whole milliseconds would lose.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void runGrim(const QStringList& arguments) {
    QProcess grim;
    grim.setStandardOutputFile(QProcess::nullDevice());
    grim.start("grim", arguments);
    // The wait also fails when grim could not be started; the limit is ten seconds.
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        std::fprintf(stderr, "grim failed\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = 15;
    kapturix::platform::PortalScreen screen;
    // Read once, so that this call stays out of the timed copies.
    const kapturix::platform::ScreenSize size = screen.size();
    kapturix::Picture copy;
    const double portal = medianMs(rounds, [&] {
        screen.copyArea({0, 0, size.width, size.height}, copy);
    });
    kapturix::platform::ScreenshotPortal portalOnly;
    const double fileOnly = medianMs(rounds, [&] {
        // The removal is timed with the request, and it keeps the rounds from piling up temporary
        // files.
        kapturix::platform::ScreenshotPortal::removeIfTemporary(portalOnly.take());
    });
    // The dash sends the image to standard output, which runGrim discards; the time includes
    // starting the process.
    const double ppm = medianMs(rounds, [] { runGrim({"-t", "ppm", "-"}); });
    const double png = medianMs(rounds, [] { runGrim({"-"}); });
    std::printf("desktop %d x %d, median of %d\n", size.width, size.height, rounds);
    std::printf("  portal copy      %8.1f ms\n", portal);
    std::printf("  portal file only %8.1f ms   (the rest is reading the PNG)\n", fileOnly);
    // Above 1 the portal is slower: 30 ms against 20 ms prints 1.50.
    std::printf("  grim -t ppm      %8.1f ms   (portal %.2f x)\n", ppm, portal / ppm);
    std::printf("  grim (PNG)       %8.1f ms   (portal %.2f x)\n", png, portal / png);
    return 0;
}
