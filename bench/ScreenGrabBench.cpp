// Time of a 3840 x 2160 grab through MIT-SHM and XGetImage, and the peak memory of one capture.
//
// Needs a display whose screen is at least 3840 x 2160; bench/screen-grab-bench starts one.
#include "capture/ScreenGrab.h"
#include "platform/Picture.h"
#include "platform/x11/X11Screen.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

using kapturix::Picture;
using kapturix::platform::GrabMethod;
using kapturix::platform::ScreenRect;
using kapturix::platform::X11Screen;

constexpr ScreenRect kArea{0, 0, 3840, 2160};

X11Screen* theScreen = nullptr;

long maxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void grab(benchmark::State& state, GrabMethod method) {
    theScreen->setGrabMethod(method);
    const ScreenRect screenArea = kapturix::ReadScreenArea();
    Picture source;
    for (auto _ : state) {
        kapturix::GrabScreenArea(kArea, screenArea, source);
        benchmark::DoNotOptimize(source.row(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.byteSize()));
}

void BM_GrabSharedMemory(benchmark::State& state) {
    grab(state, GrabMethod::SharedMemory);
}
void BM_GrabGetImage(benchmark::State& state) {
    grab(state, GrabMethod::GetImage);
}
BENCHMARK(BM_GrabSharedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of one capture through `method`, in a child process of its own so that each
// figure is the high-water mark of that capture alone. Prints the line; false on failure.
bool reportPeakMemory(GrabMethod method, const char* name) {
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(channel[0]);
        long figures[2] = {-1, -1};
        try {
            X11Screen screen(method);
            kapturix::platform::ScopedService<kapturix::platform::Screen> installed(screen);
            figures[0] = maxResidentKiB();
            Picture source;
            kapturix::GrabScreenArea(kArea, kapturix::ReadScreenArea(), source);
            figures[1] = maxResidentKiB();
        } catch (const std::exception&) {
        }
        const bool written = write(channel[1], figures, sizeof figures) == sizeof figures;
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    long figures[2] = {-1, -1};
    const bool read = ::read(channel[0], figures, sizeof figures) == sizeof figures;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    if (!read || figures[1] < 0)
        return false;
    std::printf("peak memory of one 3840 x 2160 capture (%s): max RSS %.1f MiB, %.1f MiB above "
                "the %.1f MiB before it (the picture itself: %.1f MiB)\n",
                name, figures[1] / 1024.0, (figures[1] - figures[0]) / 1024.0, figures[0] / 1024.0,
                3840.0 * 2160 * 4 / (1024 * 1024));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<X11Screen> screen;
    try {
        screen = std::make_unique<X11Screen>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen_grab_bench: %s (run it through bench/screen-grab-bench)\n",
                     e.what());
        return 1;
    }
    const auto size = screen->size();
    if (size.width < kArea.right || size.height < kArea.bottom) {
        std::fprintf(stderr,
                     "screen_grab_bench: the screen is %d x %d, 3840 x 2160 is needed (run it "
                     "through bench/screen-grab-bench)\n",
                     size.width, size.height);
        return 1;
    }
    std::printf("screen %d x %d, depth %d, MIT-SHM %s\n", size.width, size.height,
                screen->pixelFormat().depth, screen->sharedMemoryUsable() ? "yes" : "no");
    std::fflush(stdout);
    if (!reportPeakMemory(GrabMethod::SharedMemory, "MIT-SHM") ||
        !reportPeakMemory(GrabMethod::GetImage, "XGetImage"))
        std::fprintf(stderr, "screen_grab_bench: the memory of a capture could not be measured\n");
    kapturix::platform::ScopedService<kapturix::platform::Screen> installed(*screen);
    theScreen = screen.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
