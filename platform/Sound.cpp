// Reading the chunks of a RIFF WAVE file.
#include "platform/Sound.h"

#include <cstring>

namespace kapturix::platform {
namespace {

// Finds the format and the samples of a PCM sound in a memory buffer. parseWave() walks the chunks
// in whatever order they come, skips unknown ones and checks the collected values at the end; the
// helpers read little-endian numbers byte by byte, so alignment and host byte order do not matter.
uint16_t read16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint16_t kFormatPcm = 1;

} // namespace

std::optional<WaveData> parseWave(const uint8_t* data, size_t size) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveData wave;
    bool haveFormat = false;
    bool haveData = false;
    size_t offset = 12;
    while (offset + 8 <= size) {
        const uint8_t* chunk = data + offset;
        const uint32_t length = read32(chunk + 4);
        // Subtracting from size avoids an overflow: with size 50 and offset 40, a length of 2 is
        // the largest accepted.
        if (length > size - offset - 8)
            return std::nullopt;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || read16(body) != kFormatPcm)
                return std::nullopt;
            wave.channels = read16(body + 2);
            wave.sampleRate = read32(body + 4);
            wave.bitsPerSample = read16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && length >= 4) {
            wave.factSamples = read32(body);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The samples are not copied, so the caller's buffer must outlive their use.
            wave.samples = body;
            wave.sampleBytes = length;
            haveData = true;
        }
        offset += 8 + size_t(length) + (length & 1); // chunks are padded to even lengths
    }
    if (!haveFormat || !haveData || wave.sampleRate == 0 ||
        (wave.channels != 1 && wave.channels != 2) ||
        (wave.bitsPerSample != 8 && wave.bitsPerSample != 16))
        return std::nullopt;
    const size_t frame = size_t(wave.channels) * (wave.bitsPerSample / 8);
    // Cuts an incomplete last frame: 16-bit stereo has 4-byte frames, so 10 bytes become 8.
    wave.sampleBytes -= wave.sampleBytes % frame;
    return wave;
}

} // namespace kapturix::platform
