// The sound service: a wave file played in the background, and the reading of such files.
#pragma once

#include "platform/Services.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kapturix::platform {

/// The playable content of an uncompressed PCM RIFF WAVE file.
struct WaveData {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0; ///< 8 (unsigned, silence at 128) or 16 (signed little-endian)
    uint32_t factSamples = 0;   ///< samples per channel named by a "fact" chunk; 0 without one
    const uint8_t* samples = nullptr; ///< points into the parsed bytes
    size_t sampleBytes = 0;           ///< whole frames only
};

/// Reads a RIFF WAVE file held in `size` bytes at `data`. Nothing when it is not one, is
/// not PCM with 1 or 2 channels of 8 or 16 bits, or a chunk runs past the end.
std::optional<WaveData> parseWave(const uint8_t* data, size_t size);

/// Plays sounds on the desktop's default output.
class Sound {
public:
    virtual ~Sound() = default;

    /// Starts playing the RIFF WAVE file `wave` and returns at once; a sound still playing
    /// from an earlier call stops. False, with nothing played, when the output cannot be
    /// opened or `wave` is no playable file; that is known before the call returns.
    virtual bool playWave(const QByteArray& wave) = 0;
};

/// The installed sound service.
inline Sound& sound() {
    return service<Sound>();
}

} // namespace kapturix::platform
