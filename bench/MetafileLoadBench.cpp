// Time of loading small hostile metafiles as the dialog loads pictures: bitmap records that
// declare huge run-length pictures in a few bytes, and Windows metafiles of many objects.
#include "files/Metafile.h"
#include "files/QtMetafileCanvas.h"
#include "tests/files/MetafileTestSupport.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using namespace kapturix;
using namespace kapturix::files;
using namespace kapturix::files::test;

namespace {

void measure(const std::string& name, const Bytes& file) {
    const auto start = std::chrono::steady_clock::now();
    std::string outcome = "loaded";
    try {
        const Picture p = files::loadMetafilePicture(ByteSource(file));
        outcome += " " + std::to_string(p.width()) + " x " + std::to_string(p.height());
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + e.what();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %7zu bytes %8.3f s  %s\n", name.c_str(), file.size(), seconds,
                outcome.c_str());
}

} // namespace

// Usage: metafile_load_bench [FILE...]; files given are measured instead of the built ones.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            measure(argv[i], readWholeFile(argv[i]));
        return 0;
    }
    for (int count : {1, 4, 20, 300}) {
        measure("EMF, " + std::to_string(count) + " STRETCHDIBITS of 8192 x 8192 RLE8",
                emfOfBitmapBombs(count));
        measure("WMF, " + std::to_string(count) + " DIB records of 8192 x 8192 RLE8",
                wmfOfBitmapBombs(count));
    }
    for (int count : {10000, 80000, 300000})
        measure("WMF, " + std::to_string(count) + " pens", wmfOfPens(count));
    // Drawing records over the whole of a large picture (1400 x 1400 at 96 dpi).
    for (int count : {4000, 6000, 100000}) {
        WmfBuilder rectangles(1400, 1400);
        for (int i = 0; i < count; ++i)
            rectangles.record(0x041B, {1400, 1400, 0, 0});
        measure("WMF, " + std::to_string(count) + " rectangles over 1400 x 1400",
                rectangles.finish());
    }
    return 0;
}
