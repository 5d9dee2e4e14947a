// The picture options of the capture dialog and the rebuild of a picture under them.
#pragma once

#include "picture/Picture.h"

#include <array>
#include <cstdint>

namespace kapturix {

/// The states of the dialog's picture-option controls that a rebuild reads. The dialog
/// gathers them from its controls at the moment it rebuilds; the defaults are the states of
/// a fresh dialog with default settings.
struct RebuildOptions {
    bool framed = false;           ///< `CheckBox6` "Rahmen hinzufügen" checked
    int frameSize = 1;             ///< `FrameSize` (the position of `UpDown1`), 1 to 10
    bool red = true;               ///< `CheckBox7` "Rot" checked
    bool green = true;             ///< `CheckBox8` "Grün" checked
    bool blue = true;              ///< `CheckBox9` "Blau" checked
    bool brightnessEnabled = true; ///< `ScrollBar1` enabled (off while "Schwarz + Weiss")
    int brightness = 0;            ///< `ScrollBar1` position, −127 to 127
    bool contrastEnabled = true;   ///< `ScrollBar2` enabled (off while "Schwarz + Weiss")
    int contrast = 0;              ///< `ScrollBar2` position, −127 to 127
    bool inverted = false;         ///< `CheckBox3` "Farben invertiert" checked
    bool grayed = false;           ///< `CheckBox1` "Graustufen" checked, even while disabled
    bool colorSwap = false;        ///< `CheckBox4` "Farben tauschen" checked
    Color color1 = kBlack;         ///< colour of the swatch `Panel3` (0x00BBGGRR)
    Color color2 = kWhite;         ///< colour of the swatch `Panel4` (0x00BBGGRR)
    bool mirrored = false;         ///< `CheckBox5` "Bild gespiegelt" checked
};

/// The build parameters: picture dimensions without the frame and the colour depth.
struct BuildParameters {
    int width = 0;
    int height = 0;
    PixelFormat colorDepth = PixelFormat::Display; ///< one of the codes 0 to 7
};

/// Brightness p on one channel value: +p saturating at 255 for p > 0, −(|p| − 1) saturating
/// at 0 for p < 0 (so −1 changes nothing).
std::uint8_t adjustBrightness(std::uint8_t v, int p);
/// Contrast p on one channel value around the fixed point 127: f = 1 + |p| / 127, the
/// distance to 127 multiplied (p > 0) or divided (p < 0) by f, rounded to the nearest
/// integer with halves to even, limited to 0 to 255. Computed exactly in integers.
std::uint8_t adjustContrast(std::uint8_t v, int p);
/// The grey level (36 × red + 50 × green + 16 × blue) / 100, limited to 255.
std::uint8_t greyLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

/// The per-channel steps (masks, brightness, contrast, inversion) of `options` folded into
/// one table per channel, indexed by the channel's value.
struct ChannelTables {
    std::array<std::uint8_t, 256> blue;
    std::array<std::uint8_t, 256> green;
    std::array<std::uint8_t, 256> red;
};
ChannelTables channelTables(const RebuildOptions& options);

/// True when a build changes nothing: it would have the source's size, format, encoding and
/// colours, with only the bits outside the channels cleared (Picture::clearUnusedBits()).
/// Palette depths never count, as matching to the depth's palette need not give each index
/// back (a palette may hold a colour twice).
bool buildKeepsSource(const Picture& source, const BuildParameters& parameters,
                      const RebuildOptions& options);

/// Builds the picture the dialog shows: a new picture of the build parameters' size (plus
/// 2 × `frameSize` each way with the frame) and colour depth, into which the whole source is
/// stretched (nearest neighbour) and converted, surrounded by the frame (white with
/// inversion, else black); then masks, brightness, contrast, inversion, grey scale and colour
/// swap act on its 24-bit colours, which are converted to the colour depth a second time;
/// finally the picture is mirrored. The frame takes part in every step. A negative frame
/// size counts as 0. Throws PictureError when the size or depth is impossible.
Picture buildPicture(const Picture& source, const BuildParameters& parameters,
                     const RebuildOptions& options);

/// The same into `build`, reusing its storage when the byte size stays the same. When the
/// build would be the source as it is (buildKeepsSource(), with the source's unused bits
/// clear), `build` becomes a shared copy of it instead (Picture::sharedCopy()). On an error
/// `build` is unchanged.
void buildPictureInto(Picture& build, const Picture& source, const BuildParameters& parameters,
                      const RebuildOptions& options);

} // namespace kapturix
