// Peak memory of loading a GIF whose logical screen dwarfs its one tiny image: a 16384 x 16384
// screen, a 1 x 1 image and a comment that makes the file large enough for such a screen.
#include "files/GIFImage.h"
#include "files/GIFPicture.h"

#include <cstdio>
#include <sys/resource.h>

using namespace kapturix;
using namespace kapturix::files;

namespace {

std::vector<uint8_t> hugeScreenFile() {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x80, 0, 0};
    f.insert(f.end(), {0, 0, 0, 255, 255, 255}); // global table: black, white
    f.insert(f.end(), {0x21, 0xFE});             // comment: 258 sub-blocks of 255 bytes
    for (int block = 0; block < 258; ++block) {
        f.push_back(255);
        f.insert(f.end(), 255, 'x');
    }
    f.push_back(0);
    // A 1 x 1 image at (100, 100): clear, pixel 0 (black), end.
    f.insert(f.end(), {0x2C, 100, 0, 100, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
    return f;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main() {
    const std::vector<uint8_t> file = hugeScreenFile();
    const long before = peakKilobytes();
    Picture picture;
    {
        TGIFImage gif;
        ByteSource source(file);
        gif.LoadFromStream(source);
        picture = RenderGIFToPicture(gif, 24);
    }
    const long after = peakKilobytes();
    const double pictureMiB = double(picture.byteSize()) / (1 << 20);
    std::printf("file %zu bytes, picture %d x %d (%.0f MiB), peak %.0f MiB (%.0f MiB before "
                "loading), pixel (100, 100) = %06x\n",
                file.size(), picture.width(), picture.height(), pictureMiB, after / 1024.0,
                before / 1024.0, unsigned(picture.pixel(100, 100)));
    return 0;
}
