// The capture dialog's working pictures, the colour depth rules and the reset.
#include "adjust/WorkingPictures.h"

#include <utility>

namespace kapturix {

void WorkingPictures::setSource(Picture source) {
    source_ = std::move(source);
    parameters_.width = source_.width();
    parameters_.height = source_.height();
}

Picture& WorkingPictures::sourceForGrab() {
    source_ = Picture();
    return source_;
}

void WorkingPictures::rebuild(const RebuildOptions& options) {
    // A build that changes nothing shows the source itself. A screen grab leaves the bits
    // outside the channels as the X server gives them; a build never shows them.
    if (buildKeepsSource(source_, parameters_, options)) {
        source_.clearUnusedBits();
        shown_ = source_.sharedCopy();
        return;
    }
    // The new picture is built in the storage of the one it replaces; buildPictureInto()
    // fails, if at all, before it touches it.
    build_ = std::move(shown_);
    try {
        buildPictureInto(build_, source_, parameters_, options);
    } catch (...) {
        shown_ = std::move(build_);
        throw;
    }
    shown_ = std::move(build_);
}

PixelFormat ownColorDepth(const Picture& source) {
    return formatCode(source.format()) <= 7 ? source.format() : PixelFormat::Bits24;
}

PixelFormat colorDepthFor(bool monochrome, const Picture& source) {
    return monochrome ? PixelFormat::Bits1 : ownColorDepth(source);
}

MaskChanges resetControls(RebuildOptions& options) {
    options.brightness = 0;
    options.contrast = 0;
    const MaskChanges changes{!options.red, !options.green, !options.blue};
    options.red = options.green = options.blue = true;
    return changes;
}

void resetBuildParameters(BuildParameters& parameters, const Picture& source, bool monochrome) {
    parameters.width = source.width();
    parameters.height = source.height();
    if (!monochrome) {
        parameters.colorDepth = ownColorDepth(source);
    }
}

} // namespace kapturix
