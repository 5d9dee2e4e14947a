// Whole-screen grabs of the project against the raw X requests on the same desktop.
//
// Needs a display; bench/screen-grab-bench brings up populated desktops of 1280 x 1024 and
// 3840 x 2160 and runs this on each. Prints, in one run: repeated grabs (the project's grab
// through MIT-SHM and through XGetImage, a raw XShmGetImage into a reused segment, a raw
// XGetImage), the first grab after the service's start (each in a process of its own), how
// the ways of pre-faulting a new segment compare, and the ratios to the raw reads.
#include "capture/ScreenGrab.h"
#include "picture/Picture.h"
#include "platform/fake/NullServices.h"
#include "platform/x11/X11Screen.h"

#include <benchmark/benchmark.h>

// Xlib after the project's headers: its macros clash with names there.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kapturix::Picture;
using kapturix::platform::GrabMethod;
using kapturix::platform::ScreenRect;
using kapturix::platform::X11Screen;

constexpr int kRounds = 5; // of each first-grab measurement, each in a fresh process

X11Screen* theScreen = nullptr;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A raw whole-screen MIT-SHM image over a segment of its own, the way a program that only
// reads the screen would do it.
class RawSharedImage {
public:
    explicit RawSharedImage(Display* display) : display_(display) {
        const int screen = DefaultScreen(display);
        info_.shmid = -1;
        image_ = XShmCreateImage(display, DefaultVisual(display, screen),
                                 unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr, &info_,
                                 unsigned(DisplayWidth(display, screen)),
                                 unsigned(DisplayHeight(display, screen)));
        if (!image_)
            return;
        bytes_ = size_t(image_->bytes_per_line) * size_t(image_->height);
        info_.shmid = shmget(IPC_PRIVATE, bytes_, IPC_CREAT | 0600);
        if (info_.shmid < 0)
            return;
        info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        image_->data = info_.shmaddr;
        attached_ = XShmAttach(display, &info_);
        XSync(display, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    ~RawSharedImage() {
        if (attached_) {
            XShmDetach(display_, &info_);
            XSync(display_, False);
        }
        if (info_.shmid >= 0)
            shmdt(info_.shmaddr);
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    RawSharedImage(const RawSharedImage&) = delete;
    RawSharedImage& operator=(const RawSharedImage&) = delete;

    bool usable() const { return attached_; }
    bool read() {
        return XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes);
    }
    void touchOurSide() { madvise(info_.shmaddr, bytes_, MADV_POPULATE_WRITE); }
    const char* data() const { return info_.shmaddr; }

private:
    Display* display_;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    size_t bytes_ = 0;
    bool attached_ = false;
};

void BM_KapturixGrab(benchmark::State& state, GrabMethod method) {
    theScreen->setGrabMethod(method);
    const ScreenRect screenArea = kapturix::ReadScreenArea();
    Picture source;
    kapturix::GrabDesktop(screenArea, source);
    for (auto _ : state) {
        kapturix::GrabDesktop(screenArea, source);
        benchmark::DoNotOptimize(source.row(0));
    }
}

// The screen's size as the service reads it at every grab (the root window's geometry, one
// round trip), against the grab it precedes.
void BM_ScreenSize(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(theScreen->size());
}

void BM_RawShmGetImage(benchmark::State& state) {
    Display* display = XOpenDisplay(nullptr);
    {
        RawSharedImage image(display);
        if (!image.usable()) {
            state.SkipWithError("MIT-SHM does not serve");
        } else {
            image.touchOurSide();
            image.read();
            for (auto _ : state) {
                image.read();
                benchmark::DoNotOptimize(image.data());
            }
        }
    }
    XCloseDisplay(display);
}

void BM_RawGetImage(benchmark::State& state) {
    Display* display = XOpenDisplay(nullptr);
    const int screen = DefaultScreen(display);
    for (auto _ : state) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0,
                                  unsigned(DisplayWidth(display, screen)),
                                  unsigned(DisplayHeight(display, screen)), AllPlanes, ZPixmap);
        benchmark::DoNotOptimize(image->data);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
}

// Runs `measure` in a fresh process of its own and returns the figures it reports (-1 where
// it failed), so that each figure is that of a program just started.
template <size_t N, class Measure> std::array<double, N> inFreshProcess(Measure measure) {
    std::array<double, N> figures;
    figures.fill(-1);
    int channel[2];
    if (pipe(channel) != 0)
        return figures;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return figures;
    if (child == 0) {
        close(channel[0]);
        try {
            figures = measure();
        } catch (const std::exception&) {
        }
        const bool written = write(channel[1], figures.data(), sizeof figures) == sizeof figures;
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    if (::read(channel[0], figures.data(), sizeof figures) != sizeof figures)
        figures.fill(-1);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return figures;
}

struct FirstGrab {
    double start = -1;  ///< creating the screen service
    double first = -1;  ///< the first grab after it
    double second = -1; ///< the grab after that
};

// The project's service started in a fresh process, then its first two desktop grabs.
FirstGrab kapturixFirstGrab() {
    std::vector<double> start, first, second;
    for (int round = 0; round < kRounds; ++round) {
        const auto f = inFreshProcess<3>([] {
            auto t = std::chrono::steady_clock::now();
            X11Screen screen(GrabMethod::SharedMemory);
            kapturix::platform::ScopedService<kapturix::platform::Screen> installed(screen);
            std::array<double, 3> out;
            out[0] = millisecondsSince(t);
            const ScreenRect area = kapturix::ReadScreenArea();
            Picture source;
            t = std::chrono::steady_clock::now();
            kapturix::GrabDesktop(area, source);
            out[1] = millisecondsSince(t);
            t = std::chrono::steady_clock::now();
            kapturix::GrabDesktop(area, source);
            out[2] = millisecondsSince(t);
            return out;
        });
        start.push_back(f[0]);
        first.push_back(f[1]);
        second.push_back(f[2]);
    }
    return {median(start), median(first), median(second)};
}

enum class Preparation { Nothing, TouchOurSide, WarmUpGrab, Both };

struct Prepared {
    double prepare = -1; ///< the preparation
    double first = -1;   ///< the first read after it
    double use = -1;     ///< then reading one byte of each page on our side
};

// A raw new segment prepared one way in a fresh process.
Prepared rawFirstGrab(Preparation preparation) {
    std::vector<double> prepare, first, use;
    for (int round = 0; round < kRounds; ++round) {
        const auto f = inFreshProcess<3>([preparation] {
            std::array<double, 3> out{-1, -1, -1};
            Display* display = XOpenDisplay(nullptr);
            {
                RawSharedImage image(display);
                if (image.usable()) {
                    auto t = std::chrono::steady_clock::now();
                    if (preparation == Preparation::TouchOurSide ||
                        preparation == Preparation::Both)
                        image.touchOurSide();
                    if (preparation == Preparation::WarmUpGrab || preparation == Preparation::Both)
                        image.read();
                    out[0] = millisecondsSince(t);
                    t = std::chrono::steady_clock::now();
                    image.read();
                    out[1] = millisecondsSince(t);
                    // A grab is used afterwards: faults on our side come then.
                    t = std::chrono::steady_clock::now();
                    volatile char sink = 0;
                    const long page = sysconf(_SC_PAGESIZE);
                    const char* data = image.data();
                    const size_t bytes =
                        size_t(DisplayWidth(display, 0)) * size_t(DisplayHeight(display, 0)) * 4;
                    for (size_t i = 0; i < bytes; i += size_t(page))
                        sink = sink + data[i];
                    out[2] = millisecondsSince(t);
                }
            }
            XCloseDisplay(display);
            return out;
        });
        prepare.push_back(f[0]);
        first.push_back(f[1]);
        use.push_back(f[2]);
    }
    return {median(prepare), median(first), median(use)};
}

// Keeps the median real time of each benchmark, by name, for the ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void ratio(const char* what, double time, double limit, const char* limitName, double goal) {
    std::printf("  %-44s %8.2f ms   %-44s %8.2f ms   %5.2f x", what, time, limitName, limit,
                limit > 0 ? time / limit : 0.0);
    if (goal > 0)
        std::printf("   (goal: at most %.1f x)", goal);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Grabs here put nothing on the clipboard, in the fresh processes too.
    kapturix::platform::NullClipboard clipboard;
    kapturix::platform::ScopedService<kapturix::platform::Clipboard> noCopies(clipboard);
    std::unique_ptr<X11Screen> screen;
    try {
        screen = std::make_unique<X11Screen>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen_grab_bench: %s (run it through bench/screen-grab-bench)\n",
                     e.what());
        return 1;
    }
    const auto size = screen->size();
    std::printf("screen %d x %d, depth %d, MIT-SHM %s, kept segment %.1f MiB\n", size.width,
                size.height, screen->pixelFormat().depth,
                screen->sharedMemoryUsable() ? "yes" : "no",
                double(screen->keptSegmentBytes()) / (1024.0 * 1024.0));

    // The first grabs come before the benchmarks, while the machine is as quiet as it gets.
    const FirstGrab kapturix = kapturixFirstGrab();
    const char* names[] = {"nothing", "touching our side", "one warm-up grab",
                           "touching our side and one warm-up grab"};
    Prepared prepared[4];
    for (int p = 0; p < 4; ++p)
        prepared[p] = rawFirstGrab(Preparation(p));

    kapturix::platform::ScopedService<kapturix::platform::Screen> installed(*screen);
    theScreen = screen.get();
    // Three rounds each, their medians kept.
    for (benchmark::internal::Benchmark* b :
         {benchmark::RegisterBenchmark("BM_KapturixGrabSharedMemory", BM_KapturixGrab,
                                       GrabMethod::SharedMemory),
          benchmark::RegisterBenchmark("BM_ScreenSize", BM_ScreenSize),
          benchmark::RegisterBenchmark("BM_RawShmGetImage", BM_RawShmGetImage),
          benchmark::RegisterBenchmark("BM_KapturixGrabGetImage", BM_KapturixGrab,
                                       GrabMethod::GetImage),
          benchmark::RegisterBenchmark("BM_RawGetImage", BM_RawGetImage)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double kapturixShm = reporter.times["BM_KapturixGrabSharedMemory"];
    const double kapturixGet = reporter.times["BM_KapturixGrabGetImage"];
    const double rawShm = reporter.times["BM_RawShmGetImage"];
    const double rawGet = reporter.times["BM_RawGetImage"];
    std::printf("\nWhole-screen grabs at %d x %d (medians):\n", size.width, size.height);
    ratio("repeated grab, Kapturix over MIT-SHM", kapturixShm, rawShm,
          "raw XShmGetImage into a reused segment", 1.3);
    ratio("first grab after start, Kapturix", kapturix.first, rawShm,
          "raw XShmGetImage into a reused segment", 1.5);
    ratio("second grab after start, Kapturix", kapturix.second, rawShm,
          "raw XShmGetImage into a reused segment", 0);
    ratio("repeated grab, Kapturix over MIT-SHM", kapturixShm, rawGet, "raw XGetImage", 0);
    ratio("repeated grab, Kapturix through XGetImage", kapturixGet, rawGet, "raw XGetImage", 0);
    ratio("first grab after start, Kapturix", kapturix.first, prepared[3].first,
          "raw first read, segment faulted in, fresh", 0);
    std::printf("  starting the screen service (segment made and faulted in): %.2f ms\n",
                kapturix.start);
    // A cycle reads the size once, for its screen area; the grab goes by what it read.
    ratio("reading the screen's size (once a cycle)", reporter.times["BM_ScreenSize"],
          kapturixShm, "repeated grab, Kapturix over MIT-SHM", 0);
    std::printf("\nA new segment prepared before its first read (raw requests, fresh process):\n");
    for (int p = 0; p < 4; ++p)
        std::printf("  %-40s preparing %8.2f ms, first read %8.2f ms (%.2f x the reused "
                    "segment), then one byte of each page %6.2f ms\n",
                    names[p], prepared[p].prepare, prepared[p].first,
                    rawShm > 0 ? prepared[p].first / rawShm : 0.0, prepared[p].use);
    benchmark::Shutdown();
    return 0;
}
