// The capture sound resource and the reading of wave files.
#include "app/Resources.h"
#include "app/SetupOptions.h"
#include "app/Tray.h"
#include "platform/Sound.h"
#include "platform/alsa/AlsaSound.h"
#include "platform/fake/ScriptedUi.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kapturix;
using platform::parseWave;

namespace {

// Low byte first, as wave files store numbers: 44100 is 0xAC44 and gives the bytes 44 AC.
std::string le16(uint16_t v) {
    return {char(v & 0xff), char(v >> 8)};
}

std::string le32(uint32_t v) {
    return le16(uint16_t(v & 0xffff)) + le16(uint16_t(v >> 16));
}

std::string chunk(const std::string& id, const std::string& body) {
    // The size field counts the body without the padding byte that brings an odd body to an even
    // length: "odd" is written with size 3 and takes 4 bytes.
    return id + le32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    // Bytes in one frame, that is one sample for every channel: 2 channels of 16 bits give 4, and
    // at 44100 frames a second 176400 bytes a second.
    const uint16_t align = uint16_t(channels * bits / 8);
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * align) +
                             le16(align) + le16(bits));
}

std::string riff(const std::string& chunks) {
    // The size covers everything after itself, so the four letters of "WAVE" are added to the
    // chunks.
    return "RIFF" + le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

std::optional<platform::WaveData> parse(const std::string& bytes) {
    return parseWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

TEST(CaptureSound, ResourceTypeIsTheShortClick) {
    QFile file(captureSoundResource());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly))
        << "no resource " << captureSoundResource().toStdString();
    const QByteArray bytes = file.readAll();
    auto wave =
        parseWave(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->channels, 1);
    EXPECT_EQ(wave->sampleRate, 22050u);
    EXPECT_EQ(wave->bitsPerSample, 8);
    // With one channel of 8 bits a sample is one byte, so both counts agree; 4578 samples at 22050
    // a second last about 0.2 seconds.
    EXPECT_EQ(wave->factSamples, 4578u);
    EXPECT_EQ(wave->sampleBytes, 4578u);
    // Unsigned samples: it is heard, and it ends in silence.
    int loudest = 0;
    // 128 is the middle line of unsigned 8-bit samples, so the distance to it is the loudness. The
    // peak must pass half the full swing, and the last sample may be at most 2 away, or the sound
    // would end in a click of its own.
    for (size_t i = 0; i < wave->sampleBytes; ++i)
        loudest = std::max(loudest, std::abs(int(wave->samples[i]) - 128));
    EXPECT_GT(loudest, 64);
    EXPECT_LE(std::abs(int(wave->samples[wave->sampleBytes - 1]) - 128), 2);
}

TEST(CaptureSound, ReadsChunksInAnyOrderAndSkipsUnknownOnes) {
    const std::string data = chunk("data", std::string(5, char(0x80)));
    // The unknown chunk has an odd length on purpose: a reader that forgets its padding byte would
    // look for the format chunk one byte too early.
    auto wave = parse(riff(chunk("LIST", "odd") + format(1, 1, 8000, 8) + data));
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->sampleBytes, 5u);
    // There is no fact chunk in this file, and the count is then 0 rather than derived from the
    // data.
    EXPECT_EQ(wave->factSamples, 0u);

    // A stereo 16-bit file keeps whole frames only.
    auto stereo = parse(riff(format(1, 2, 44100, 16) + chunk("data", std::string(10, '\0'))));
    ASSERT_TRUE(stereo);
    // A frame takes 4 bytes here, so of the 10 bytes the last 2 are half a frame and are dropped.
    EXPECT_EQ(stereo->sampleBytes, 8u);
}

TEST(CaptureSound, RefusesWhatItCannotPlay) {
    const std::string data = chunk("data", std::string(4, char(0x80)));
    std::string truncated = riff(format(1, 1, 8000, 8) + data);
    // The data chunk still announces 4 bytes but only 3 are left, so trusting its size would read
    // past the end.
    truncated.resize(truncated.size() - 1);
    // From "no format" on, each entry departs in a single point from a file that would be
    // accepted, so a refusal can be traced to that point.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + le32(4) + "WAVE"},
        {"not WAVE", "RIFF" + le32(4) + "AVI "},
        {"no format", riff(data)},
        {"no data", riff(format(1, 1, 8000, 8))},
        {"compressed", riff(format(2, 1, 8000, 8) + data)},
        {"six channels", riff(format(1, 6, 8000, 8) + data)},
        {"24 bits", riff(format(1, 1, 8000, 24) + data)},
        {"rate 0", riff(format(1, 1, 0, 8) + data)},
        {"chunk past the end", truncated},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(parse(bytes)) << name;
}

namespace {

// Records what it is asked to play and answers as told.
class RecordingSound : public platform::Sound {
public:
    explicit RecordingSound(bool plays) : plays_(plays) {}
    bool playWave(const QByteArray& wave) override {
        played.push_back(wave);
        return plays_;
    }
    std::vector<QByteArray> played;

private:
    bool plays_;
};

} // namespace

TEST(CaptureSound, PlaysWhenSwitchedOnAndBeepsWhenItCannot) {
    QFile file(captureSoundResource());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray resource = file.readAll();
    // The beep stands in only for a sound that was wanted and failed. With the sound switched off
    // the output isn't even asked, so whether it works makes no difference.
    const struct {
        bool soundOn;
        bool outputWorks;
        size_t plays;
        bool beeps;
    } cases[] = {
        {true, true, 1, false},
        {true, false, 1, true},
        {false, true, 0, false},
        {false, false, 0, false},
    };
    for (const auto& c : cases) {
        platform::ScriptedUi ui;
        RecordingSound sound(c.outputWorks);
        platform::ScopedService<platform::Ui> installedUi(ui);
        platform::ScopedService<platform::Sound> installedSound(sound);
        setupOptions().Sound = c.soundOn;
        PlayCaptureSound();
        // ASSERT rather than EXPECT, because front() below needs a recorded call.
        ASSERT_EQ(sound.played.size(), c.plays) << c.soundOn << c.outputWorks;
        if (c.plays) {
            // The service receives the whole file, header included, not just the samples.
            EXPECT_EQ(sound.played.front(), resource);
        }
        if (c.beeps) {
            ASSERT_EQ(ui.events().size(), 1u);
            EXPECT_EQ(ui.events().front().kind, platform::UiEvent::Kind::Beep);
            EXPECT_EQ(ui.events().front().beep, platform::Beep::Default);
        } else {
            EXPECT_TRUE(ui.events().empty());
        }
    }
}

TEST(CaptureSound, AlsaReportsAMissingOutputAtOnce) {
    QFile file(captureSoundResource());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // No device has this name, so opening it fails, and playWave must report that by its return
    // value; PlayCaptureSound depends on the answer to choose the beep.
    platform::AlsaSound sound("kapturix_no_such_device");
    EXPECT_FALSE(sound.playWave(file.readAll()));
    EXPECT_FALSE(sound.playWave(QByteArray("RIFF")));
}
