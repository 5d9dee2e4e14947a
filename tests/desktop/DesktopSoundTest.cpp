// The sound sink of the headless desktop: what ALSA's default PCM plays lands in a file.
#include "tests/support/Desktop.h"

#include <alsa/asoundlib.h>

#include <string>

using namespace kapturix::test;

namespace {

constexpr int kRate = 22050;

// Plays unsigned 8-bit mono samples through the default PCM; an ALSA error text on failure.
std::string play(const std::string& samples) {
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0)
        return snd_strerror(error);
    error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 0,
                               100000);
    for (size_t done = 0; error >= 0 && done < samples.size();) {
        snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
        if (written < 0)
            error = snd_pcm_recover(pcm, int(written), 1) < 0 ? int(written) : 0;
        else
            done += size_t(written);
    }
    if (error >= 0)
        error = snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return error < 0 ? snd_strerror(error) : "";
}

// A sawtooth of `count` samples.
std::string rampSamples(int count, int step) {
    std::string samples(size_t(count), '\0');
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = char((i * step) & 0xff);
    return samples;
}

// Compares played sound without printing kilobytes of samples on a mismatch.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                         << ", first difference at byte " << at;
}

class DesktopSound : public ::testing::Test {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        if (soundDir().empty())
            GTEST_SKIP() << "this desktop has no sound sink";
    }
};

} // namespace

TEST_F(DesktopSound, PlayedBytesLandExactlyOneFilePerPlay) {
    SoundCapture capture;
    // A second and a bit, so the last period is a partial one.
    const std::string first = rampSamples(kRate + 37, 7);
    const std::string second = rampSamples(500, 11);
    ASSERT_EQ(play(first), "");
    ASSERT_EQ(play(second), "");
    auto plays = capture.plays(kRate, 1, 8);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_TRUE(sameBytes(plays[0], first));
    EXPECT_TRUE(sameBytes(plays[1], second));
}

TEST_F(DesktopSound, EachCaptureHasFilesOfItsOwn) {
    const std::string outerSound = rampSamples(1000, 3);
    const std::string innerSound = rampSamples(2000, 5);
    SoundCapture outer;
    ASSERT_EQ(play(outerSound), "");
    {
        SoundCapture inner;
        ASSERT_EQ(play(innerSound), "");
        auto plays = inner.plays(kRate, 1, 8);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_TRUE(sameBytes(plays[0], innerSound));
    }
    auto plays = outer.plays(kRate, 1, 8);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(sameBytes(plays[0], outerSound));
}
