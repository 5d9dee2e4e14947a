// The capture dialog's pictures (source, build, shown), its build parameters and their rules.
#pragma once

#include "adjust/Pipeline.h"
#include "picture/Picture.h"

#include <utility>

namespace kapturix {

/// The pictures of one capture dialog. The source picture is only ever replaced as a whole;
/// each rebuild makes a new build picture and hands it over to the shown picture, which
/// printing, saving, the clipboard and the status line use. A rebuild that changes nothing
/// makes no new picture: the shown picture then reads the source's bytes (a shared copy,
/// which either picture gives up when it is written to).
class WorkingPictures {
public:
    const Picture& source() const { return source_; }
    /// Scratch of the rebuild; empty between rebuilds, as it is handed over to shown().
    const Picture& build() const { return build_; }
    const Picture& shown() const { return shown_; }
    /// The shown picture for changing in place (the GIF save converts it to 8 bits).
    Picture& shown() { return shown_; }

    const BuildParameters& parameters() const { return parameters_; }
    BuildParameters& parameters() { return parameters_; }

    /// A new source picture (capture, cut, load, paste): the picture dimensions become its
    /// size; the colour depth is left as it is (the caller sets it where the rules say so).
    void setSource(Picture source);
    /// The same picture in another encoding (the clipboard's copy of it): the picture
    /// dimensions and the colour depth are left as they are.
    void replaceSource(Picture source) { source_ = std::move(source); }
    /// The source picture emptied (0 × 0) for a screen grab to fill in place, so the grab
    /// replaces it whole without a copy. The grab sets the picture dimensions itself.
    Picture& sourceForGrab();

    /// `RebuildPicture` without its dialog parts: the dialog returns at once while
    /// `AdjustmentsLive` is 0, shows the busy pointer, scrolls the preview to (0, 0), calls
    /// this and repaints. Replaces the shown picture by buildPicture() of the source; on an
    /// error the shown picture stays as it was and the error propagates. When the build
    /// changes nothing (buildKeepsSource()), the source's unused bits are cleared, which
    /// changes none of its colours, and the shown picture becomes its shared copy.
    void rebuild(const RebuildOptions& options);

private:
    Picture source_;
    Picture build_;
    Picture shown_;
    BuildParameters parameters_;
};

/// The colour depth a source picture brings: its own format when that is one of the codes
/// 0 to 7, else 24 bits (code 6).
PixelFormat ownColorDepth(const Picture& source);

/// The colour depth after a capture, a rectangle cut, "Zurück" or a click on "Schwarz +
/// Weiss": 1 bit while "Schwarz + Weiss" is checked, else the source's own.
PixelFormat colorDepthFor(bool monochrome, const Picture& source);

/// Which mask boxes "Zurück" checks that were unchecked; each such box runs its click
/// handler, so the dialog rebuilds once for each before the reset's own rebuild.
struct MaskChanges {
    bool red = false;
    bool green = false;
    bool blue = false;
};

/// "Zurück", first part, on the controls' states: `ScrollBar1` and `ScrollBar2` to 0 (their
/// texts `StaticText4`, `StaticText5` to "0"), then "Rot", "Grün", "Blau" checked. The dialog
/// then sets the stored `Brightness` and `Contrast` to 0 and calls resetBuildParameters().
/// Grey scale, black and white, inversion, swap, mirror, frame, frame width and the two
/// colours are left alone.
MaskChanges resetControls(RebuildOptions& options);

/// "Zurück", second part: the picture dimensions become the source's size and, unless
/// "Schwarz + Weiss" is checked, the colour depth the source's own. A rebuild follows.
void resetBuildParameters(BuildParameters& parameters, const Picture& source, bool monochrome);

} // namespace kapturix
