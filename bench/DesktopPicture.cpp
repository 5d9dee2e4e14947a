// Draws the benchmarks' real-looking desktop with ImageMagick and reads it back.
#include "bench/DesktopPicture.h"

#include "files/BMPFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h> // environ
#include <vector>

namespace kapturix::bench {
namespace {

// Builds one long convert command, runs it as a child process and reads the bitmap it leaves in a
// temporary folder back into a Picture. drawCommand lists the drawing steps from back to front,
// textLines supplies words from a fixed seed, and run waits for the child and reports only success
// or failure. realDesktopPicture joins these steps and removes the folder whether or not the
// drawing worked. A folder, command or read that fails gives a note on stderr and an empty result.
constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* kMono = "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";

// Runs a program with its output thrown away; true when it ran and exited with 0.
bool run(const std::vector<std::string>& argv) {
    // args only borrows the strings of argv, so these must stay unchanged until the spawn call has
    // returned. The null pointer pushed last marks the end of the list.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    // The chain stops at the first failure: waitpid needs the pid that only a successful spawn
    // fills in, and the exit code has a meaning only when the child was not ended by a signal.
    // posix_spawnp returns 0 on success and looks for args[0] in PATH.
    const bool ok = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

// Both corners belong to the rectangle, so callers subtract 1 for the last column or row:
// rectangle(0, 0, 9, 4) covers 10 × 5 pixels.
std::string rectangle(int x0, int y0, int x1, int y1) {
    return "rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) +
           "," + std::to_string(y1);
}

std::string offset(int x, int y) {
    return "+" + std::to_string(x) + "+" + std::to_string(y);
}

// Lines of prose-like words from a fixed seed, `columns` characters wide at most.
std::string textLines(unsigned& seed, int lines, int columns) {
    static const char* const words[] = {
        "Bildschirm", "capture",   "window",  "Datei",   "options", "the",     "und",
        "settings",   "print",     "Zeile",   "picture", "of",      "colour",  "Farbe",
        "build",      "release",   "config",  "make",    "error",   "warning", "0x3f2a",
        "src/main.c", "Speichern", "Drucken", "ok",      "1920",    "status",  "--help"};
    std::string text;
    for (int line = 0; line < lines; ++line) {
        int length = 0;
        for (;;) {
            // The seed belongs to the caller and moves on with each word, so the next window
            // continues the sequence instead of repeating it. Unsigned overflow wraps; the upper
            // bits pick the word because the low bits of such a generator repeat after short
            // periods.
            seed = seed * 1664525u + 1013904223u;
            const std::string word = words[(seed >> 16) % (sizeof words / sizeof *words)];
            // A word counts with its trailing space. With 20 columns, "Bildschirm " (11) and
            // "capture " (8) make 19, and whatever comes next ends the line. The word that did not
            // fit is dropped, not carried over.
            if (length + int(word.size()) + 1 > columns) {
                break;
            }
            text += word + " ";
            length += int(word.size()) + 1;
        }
        text += "\n";
    }
    return text;
}

// ImageMagick works through the arguments from left to right: later drawings cover earlier ones,
// and -font, -pointsize and -fill stay in force until set again. Moving or removing one step can
// therefore change those after it.
std::vector<std::string> drawCommand(int width, int height, const std::string& file) {
    // One scale, taken from the width, serves both directions, so the windows keep their shape at
    // any height. px cuts off fractions: at width 960, px(19) is 9.
    const double s = width / 1920.0;
    auto px = [s](int v) { return int(v * s); };
    // The fractal is made at a quarter of the size and stretched; the ! lets -resize ignore the
    // aspect ratio, and max keeps a tiny picture from asking for size 0. -seed must come before
    // plasma to give the same wallpaper on each run.
    std::vector<std::string> argv = {"convert",
                                     "-seed",
                                     "7",
                                     "-size",
                                     std::to_string(std::max(width / 4, 1)) + "x" +
                                         std::to_string(std::max(height / 4, 1)),
                                     "plasma:fractal",
                                     "-resize",
                                     std::to_string(width) + "x" + std::to_string(height) + "!",
                                     "-blur",
                                     "0x1"};
    auto add = [&argv](std::initializer_list<std::string> more) { argv.insert(argv.end(), more); };
    unsigned seed = 4711;
    struct Window {
        int x, y, w, h;
        bool terminal;
    };
    const Window windows[] = {{80, 60, 900, 640, false},
                              {640, 240, 1000, 700, false},
                              {1180, 90, 680, 420, true},
                              {140, 700, 720, 300, true}};
    for (const Window& w : windows) {
        const int x0 = px(w.x), y0 = px(w.y), x1 = px(w.x + w.w), y1 = px(w.y + w.h);
        const int title = px(26);
        // Shadow, frame, title bar with its caption, client area.
        add({"-fill", "#00000040", "-draw",
             rectangle(x0 + px(6), y0 + px(6), x1 + px(6), y1 + px(6))});
        // The frame is a filled rectangle; the title bar and client area drawn over it are inset
        // by 1, which leaves a one-pixel border.
        add({"-fill", "#9a9a9a", "-draw", rectangle(x0, y0, x1, y1)});
        add({"-fill", w.terminal ? "#3c3c3c" : "#2a5db0", "-draw",
             rectangle(x0 + 1, y0 + 1, x1 - 1, y0 + title)});
        add({"-font", kSans, "-pointsize", std::to_string(px(14)), "-fill", "white", "-annotate",
             offset(x0 + px(10), y0 + px(19)),
             w.terminal ? "Terminal - build" : "Dokument - Editor"});
        if (w.terminal) {
            add({"-fill", "#1e1e1e", "-draw", rectangle(x0 + 1, y0 + title + 1, x1 - 1, y1 - 1)});
            // Line and column counts use the unscaled size, so the amount of text does not depend
            // on the picture's width: a height of 420 gives (420 - 40) / 16 = 23 lines.
            const int lines = (w.h - 40) / 16;
            add({"-font", kMono, "-pointsize", std::to_string(px(13)), "-fill", "#d0d0d0",
                 "-annotate", offset(x0 + px(8), y0 + title + px(18)),
                 textLines(seed, lines, w.w / 8 - 2)});
            add({"-fill", "#4ec94e", "-annotate", offset(x0 + px(8), y1 - px(12)),
                 "user@desk:~/src$ make -j4"});
        } else {
            add({"-fill", "#efefef", "-draw",
                 rectangle(x0 + 1, y0 + title + 1, x1 - 1, y0 + title + px(24))});
            add({"-font", kSans, "-pointsize", std::to_string(px(13)), "-fill", "#202020",
                 "-annotate", offset(x0 + px(10), y0 + title + px(17)),
                 "Datei  Bearbeiten  Ansicht  Hilfe"});
            add({"-fill", "white", "-draw",
                 rectangle(x0 + 1, y0 + title + px(25), x1 - 1, y1 - 1)});
            const int lines = (w.h - 70) / 18;
            // The font is still kSans from the menu line. A 900 × 640 window gets (640 - 70) / 18
            // = 31 lines of at most 112 characters.
            add({"-pointsize", std::to_string(px(14)), "-fill", "#111111", "-annotate",
                 offset(x0 + px(12), y0 + title + px(46)), textLines(seed, lines, w.w / 8)});
        }
    }
    // The panel along the bottom with a few buttons and a clock.
    add({"-fill", "#d6d2ce", "-draw", rectangle(0, height - px(36), width - 1, height - 1)});
    // Before scaling, buttons are 160 wide and start 170 apart, so button 1, the highlighted one,
    // spans 178 to 338.
    for (int i = 0; i < 5; ++i) {
        add({"-fill", i == 1 ? "#a8b8d8" : "#c4c0bc", "-draw",
             rectangle(px(8 + i * 170), height - px(32), px(168 + i * 170), height - px(4))});
        add({"-font", kSans, "-pointsize", std::to_string(px(13)), "-fill", "#202020", "-annotate",
             offset(px(20 + i * 170), height - px(13)), i % 2 ? "Terminal" : "Dokument"});
    }
    add({"-annotate", offset(width - px(70), height - px(13)), "12:34"});
    // The BMP3: prefix fixes the file format, and TrueColor keeps convert from choosing a palette
    // or grey image by itself.
    add({"-type", "TrueColor", "-depth", "8", "BMP3:" + file});
    return argv;
}

} // namespace

std::optional<Picture> realDesktopPicture(int width, int height) {
    // mkdtemp writes the unique name over the six X, so this must be a writable array, not a
    // pointer to a literal.
    char folder[] = "/tmp/kapturix-desktop-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return std::nullopt;
    }
    const std::string file = std::string(folder) + "/desktop.bmp";
    std::optional<Picture> picture;
    if (!run(drawCommand(width, height, file))) {
        std::fprintf(stderr, "ImageMagick's convert is missing or failed: the real-looking "
                             "desktop picture is left out, the synthetic ones run alone\n");
    } else {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        // Catching the reader's exception here leaves picture empty and still reaches the clean-up
        // below.
        try {
            picture = files::readBitmapFile(files::ByteSource(bytes));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the desktop picture drawn by convert is unreadable: %s\n",
                         e.what());
        }
    }
    // rmdir removes only an empty folder, so the file has to go first. After a failed convert
    // there may be no file; the result of remove is ignored.
    std::remove(file.c_str());
    rmdir(folder);
    return picture;
}

} // namespace kapturix::bench
