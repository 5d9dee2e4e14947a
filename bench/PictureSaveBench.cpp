// Speed of saving a desktop-like picture as a bitmap (against ImageMagick's convert), as JPEG
// at quality 100 (against cjpeg -quality 100) and as GIF after the 8-bit conversion (against
// convert), at 1920 x 1080 and 3840 x 2160. Prints the median times and their ratios,
// measured in one run, on a synthetic desktop and on a real-looking one drawn by ImageMagick.
#include "bench/DesktopPicture.h"
#include "files/BMPFile.h"
#include "files/GIFImage.h"
#include "files/GIFPicture.h"
#include "files/JPEGImage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h> // environ
#include <vector>

using namespace kapturix;
using namespace kapturix::files;

namespace {

// A desktop: a blue-green background, windows with title bars and lines of dark text on
// white, a photo-like patch and a task bar gradient, scaled to the size.
Picture desktop(int width, int height) {
    Picture p(width, height, PixelFormat::Bits24);
    // The fixed seed gives the same sequence in each call, so runs of the benchmark compare the
    // same pixels.
    uint32_t seed = 4711;
    auto random = [&] {
        // The unsigned product wraps modulo 2^32. The shift drops the low eight bits, which repeat
        // after at most 256 steps in such a generator and would show up in the small remainders
        // taken below.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto fill = [&](int x0, int y0, int w, int h, Color c) {
        // Clipping to the picture here lets callers pass rectangles that reach over its edges; an
        // empty intersection draws nothing.
        for (int y = std::max(y0, 0); y < std::min(y0 + h, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, width); ++x) {
                uint8_t* px = p.row(y) + 3 * size_t(x);
                // Pixels are stored blue first, the order that writePpm has to turn round.
                px[0] = colorBlue(c);
                px[1] = colorGreen(c);
                px[2] = colorRed(c);
            }
    };
    fill(0, 0, width, height, rgbColor(24, 110, 128));
    // Whole factors only: 3840 x 2160 gives 2 and 2, while 2880 x 1620 would give 1 and 1. Below
    // 1920 or 1080 a factor is 0, and the loops of the photo, which divide by it, are then empty.
    const int sx = width / 1920, sy = height / 1080;
    struct Window {
        int x, y, w, h;
    } windows[] = {{60, 40, 900, 700}, {700, 200, 1100, 760}, {100, 600, 640, 420}};
    // Later windows cover earlier ones, so the array's order is their stacking order. The copy is
    // scaled, not the array.
    for (Window w : windows) {
        w = {w.x * sx, w.y * sy, w.w * sx, w.h * sy};
        fill(w.x, w.y, w.w, w.h, kWhite);
        fill(w.x, w.y, w.w, 28 * sy, rgbColor(40, 70, 160));
        // The line step and the glyph cells are not scaled, so a larger picture holds more text,
        // not larger text: the first window has 36 lines at 1920 x 1080 and 73 at 3840 x 2160.
        for (int line = w.y + 40 * sy; line + 12 < std::min(w.y + w.h, height); line += 18)
            for (int x = w.x + 10; x < w.x + w.w - 40; x += 7) {
                // About one cell in nine starts a gap: 14 pixels here and the loop's own 7 move on
                // by 21, three cells.
                if (random() % 9 == 0) {
                    x += 14;
                    continue;
                }
                for (int gy = 0; gy < 11; ++gy)
                    for (int gx = 0; gx < 5; ++gx)
                        if (random() % 3 == 0) {
                            // Greys from 20 to 109, dark against the white window.
                            const uint8_t ink = uint8_t(20 + random() % 90);
                            fill(x + gx, line + gy, 1, 1, rgbColor(ink, ink, ink));
                        }
            }
    }
    // Red and green wrap at 256: at scale 1, x = 1200 gives 8400, stored as 208 plus up to 15 of
    // noise. The noise keeps neighbouring pixels from forming even runs.
    for (int y = 780 * sy; y < 1040 * sy; ++y) // a photo
        for (int x = 1200 * sx; x < 1700 * sx; ++x)
            fill(x, y, 1, 1,
                 rgbColor(uint8_t(x * 7 / sx + random() % 16), uint8_t(y * 3 / sy),
                          uint8_t(128 + (x + y) % 97)));
    // Red and green climb from 30 to 89 across the width while blue stays at 70.
    for (int x = 0; x < width; ++x) // a task bar gradient
        fill(x, 1040 * sy, 1, height - 1040 * sy,
             rgbColor(uint8_t(30 + x * 60 / width), uint8_t(30 + x * 60 / width), 70));
    return p;
}

// Counts the bytes and drops them, as cjpeg's output to /dev/null is.
class CountingSink : public ByteSink {
public:
    // The count only grows, so each timed run needs a sink of its own.
    void write(const void*, size_t count) override { bytes += count; }
    size_t bytes = 0;
};

double milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Needs at least one run. For an even number it takes the upper of the two middle times; for 11
// runs it takes index 5.
double median(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(milliseconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs a program with its output thrown away and waits for it; exits on failure.
void runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the call.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument list must end with a null pointer.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    // The order matters: waitpid has a valid pid only once the spawn has succeeded. A program
    // ended by a signal counts as failed too.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void writePpm(const Picture& picture, const std::string& name) {
    FileByteSink file(name);
    const std::string head = "P6\n" + std::to_string(picture.width()) + " " +
                             std::to_string(picture.height()) + "\n255\n";
    file.write(head.data(), head.size());
    std::vector<uint8_t> row(size_t(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        picture.readRow24(y, row.data());
        // PPM wants red first, so the outer bytes of each pixel change places.
        for (size_t i = 0; i < row.size(); i += 3)
            std::swap(row[i], row[i + 2]);
        file.write(row.data(), row.size());
    }
    // Closed before another program reads the file by its name.
    file.close();
}

void measure(const Picture& picture, const char* what, int runs, const std::string& folder) {
    const int width = picture.width();
    const int height = picture.height();
    std::printf("%s:\n", what);
    const std::string ppm = folder + "/desktop.ppm";
    // Written once, outside the timing, as input for both convert and cjpeg.
    writePpm(picture, ppm);
    // The bitmap as the program saves it: into a file, in the picture's own depth.
    const std::string bmp = folder + "/ours.bmp";
    const double oursBmp = median(runs, [&] {
        FileByteSink sink(bmp);
        writeBitmapFile(picture, sink);
        sink.close();
    });
    // Half the runs, but at least three: 11 becomes 5 and 7 becomes 3. The time includes starting
    // the process and reading the PPM.
    const double magickBmp = median(std::max(3, runs / 2), [&] {
        runProgram({"convert", ppm, "BMP3:" + folder + "/magick.bmp"});
    });
    std::printf("%d x %d BMP 24-bit: ours %.1f ms, convert %.1f ms, ratio %.2f\n", width, height,
                oursBmp, magickBmp, oursBmp / magickBmp);

    size_t jpegBytes = 0;
    const double ours = median(runs, [&] {
        CountingSink sink;
        SaveJPEGPicture(picture, sink);
        jpegBytes = sink.bytes;
    });
    const double cjpeg = median(runs, [&] {
        runProgram({"cjpeg", "-quality", "100", "-outfile", "/dev/null", ppm});
    });
    std::printf("%d x %d JPEG q100: ours %.1f ms (%zu bytes), cjpeg %.1f ms, ratio %.2f\n", width,
                height, ours, jpegBytes, cjpeg, ours / cjpeg);

    // GIF as the program saves it: the shown picture is converted to 8 bits, then written.
    Picture eight;
    // The last run's result stays in eight for the writer and the second PPM.
    const double conversion = median(runs, [&] { eight = picture.converted(PixelFormat::Bits8); });
    size_t gifBytes = 0;
    const double writer = median(runs, [&] {
        TGIFImage gif;
        AssignPictureToGIF(gif, eight);
        VectorByteSink sink;
        gif.SaveToStream(sink);
        gifBytes = sink.bytes().size();
    });
    // These pixels are already reduced to the 8-bit picture's colours, so convert's time on them
    // can be set against the writer alone.
    const std::string ppm8 = folder + "/desktop8.ppm";
    writePpm(eight, ppm8);
    const int magickRuns = std::max(3, runs / 2);
    const double magick = median(magickRuns, [&] {
        runProgram({"convert", ppm, folder + "/magick.gif"});
    });
    const double magick8 = median(magickRuns, [&] {
        runProgram({"convert", ppm8, folder + "/magick8.gif"});
    });
    std::printf("%d x %d GIF: ours %.1f ms (8-bit conversion %.1f + writer %.1f, %zu bytes), "
                "convert from 24 bits %.1f ms (ratio %.2f), convert of the 8-bit pixels %.1f ms "
                "(writer ratio %.2f)\n",
                width, height, conversion + writer, conversion, writer, gifBytes, magick,
                (conversion + writer) / magick, magick8, writer / magick8);
}

} // namespace

int main() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/kapturix-save-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    measure(desktop(1920, 1080), "synthetic desktop", 11, folder);
    measure(desktop(3840, 2160), "synthetic desktop", 7, folder);
    // The section is left out when no picture could be drawn.
    if (const auto real = bench::realDesktopPicture(1920, 1080))
        measure(*real, "real-looking desktop drawn by ImageMagick", 11, folder);
    if (const auto real = bench::realDesktopPicture(3840, 2160))
        measure(*real, "real-looking desktop drawn by ImageMagick", 7, folder);
    // These are all the files measure creates; rmdir removes only an empty folder, so a new output
    // file must be added here.
    for (const char* name :
         {"desktop.ppm", "desktop8.ppm", "magick.gif", "magick8.gif", "ours.bmp", "magick.bmp"})
        std::remove((std::string(folder) + "/" + name).c_str());
    rmdir(folder);
    return 0;
}
