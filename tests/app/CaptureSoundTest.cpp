// The capture sound resource and the reading of wave files.
#include "app/Tray.h"
#include "platform/Sound.h"
#include "platform/alsa/AlsaSound.h"
#include "platform/fake/ScriptedUi.h"
#include "settings/SetupOptions.h"
#include "widgets/Resources.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kapturix;
using platform::parseWave;

namespace {

// Builds wave files byte by byte from small helpers, from little-endian numbers through chunks to
// a whole RIFF file, and checks what parseWave() accepts. The built-in click is read by the same
// parser and then serves as the sound to play. One test replaces the Ui and Sound services with
// recording fakes to see when PlayCaptureSound() plays and when it beeps. The last two use the
// ALSA output itself, with a device that does not exist and with one that writes into a pipe
// nobody empties.
std::string le16(uint16_t v) {
    return {char(v & 0xff), char(v >> 8)};
}

// Low half first: 22050 is 0x5622 and becomes the bytes 22 56 00 00.
std::string le32(uint32_t v) {
    return le16(uint16_t(v & 0xffff)) + le16(uint16_t(v >> 16));
}

// The size field counts the body without padding, while an odd body gets a zero byte so that the
// next chunk starts at an even offset. "LIST" with "odd" states size 3 but takes 12 bytes.
std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// `align` is the size of one frame: 2 channels of 16 bits make 4 bytes, and at 44100 frames a
// second the byte rate is 176400.
std::string format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = uint16_t(channels * bits / 8);
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * align) +
                             le16(align) + le16(bits));
}

// The RIFF size covers "WAVE" and the chunks but not the eight bytes before them, hence the 4.
std::string riff(const std::string& chunks) {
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
    EXPECT_EQ(wave->factSamples, 4578u);
    EXPECT_EQ(wave->sampleBytes, 4578u);
    // Unsigned samples: it is heard, and it ends in silence.
    int loudest = 0;
    // Eight-bit wave samples rest at 128, so the distance from 128 is the loudness. More than 64
    // means that some sample lies below 64 or above 192.
    for (size_t i = 0; i < wave->sampleBytes; ++i)
        loudest = std::max(loudest, std::abs(int(wave->samples[i]) - 128));
    EXPECT_GT(loudest, 64);
    EXPECT_LE(std::abs(int(wave->samples[wave->sampleBytes - 1]) - 128), 2);
}

TEST(CaptureSound, ReadsChunksInAnyOrderAndSkipsUnknownOnes) {
    const std::string data = chunk("data", std::string(5, char(0x80)));
    // The odd-sized chunk comes first, so a reader that forgets its padding byte would miss the
    // "fmt " that follows. The data chunk is odd too, and its padding must not count as a sample.
    // There is no "fact" chunk, so factSamples stays 0.
    auto wave = parse(riff(chunk("LIST", "odd") + format(1, 1, 8000, 8) + data));
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->sampleBytes, 5u);
    EXPECT_EQ(wave->factSamples, 0u);

    // A stereo 16-bit file keeps whole frames only.
    auto stereo = parse(riff(format(1, 2, 44100, 16) + chunk("data", std::string(10, '\0'))));
    ASSERT_TRUE(stereo);
    // Ten bytes at 4 bytes a frame are two whole frames; the last 2 bytes do not count.
    EXPECT_EQ(stereo->sampleBytes, 8u);
}

TEST(CaptureSound, RefusesWhatItCannotPlay) {
    const std::string data = chunk("data", std::string(4, char(0x80)));
    std::string truncated = riff(format(1, 1, 8000, 8) + data);
    // The data body has 4 bytes and so no padding: the byte cut off is a sample, and the chunk
    // claims 4 bytes where 3 are left.
    truncated.resize(truncated.size() - 1);
    // Format tag 1 is plain PCM, so the row with tag 2 stands for compressed data.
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
    // Records the wave before answering, so a refused attempt counts as a play too.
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
    // A beep stands in for a sound that was tried and failed: with sound on and no working output
    // there is one attempt and one beep. With sound off neither happens, whatever the output could
    // do.
    for (const auto& c : cases) {
        platform::ScriptedUi ui;
        RecordingSound sound(c.outputWorks);
        platform::ScopedService<platform::Ui> installedUi(ui);
        platform::ScopedService<platform::Sound> installedSound(sound);
        setupOptions().Sound = c.soundOn;
        PlayCaptureSound();
        // Has to stop the test on a mismatch, because front() on an empty vector is undefined.
        ASSERT_EQ(sound.played.size(), c.plays) << c.soundOn << c.outputWorks;
        if (c.plays) {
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
    platform::AlsaSound sound("kapturix_no_such_device");
    EXPECT_FALSE(sound.playWave(file.readAll()));
    // Four bytes are no complete wave file, and the answer must again be false.
    EXPECT_FALSE(sound.playWave(QByteArray("RIFF")));
}

// An output that takes no more samples (a file sink whose reader has stopped reading, a sound
// server that hangs) holds up the worker, never the interface: stopping the sound, as the next
// capture's sound and the program's end do, returns at once.
TEST(CaptureSound, AnOutputThatBlocksNeverHoldsUpTheInterface) {
    // mkdtemp() writes the final name over the X characters, so this must be a writable array.
    char folderTemplate[] = "/tmp/kapturix-sound-XXXXXX";
    ASSERT_TRUE(mkdtemp(folderTemplate));
    const std::string folder = folderTemplate;
    const std::string fifo = folder + "/blocked.raw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With O_NONBLOCK the read end opens although no writer exists yet, and a later read of the
    // empty pipe returns at once instead of waiting.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // never reads
    ASSERT_GE(reader, 0);
    const std::string config = folder + "/asound.conf";
    {
        std::ofstream out(config);
        // The null device swallows the sound while the file plugin copies the raw samples into the
        // pipe, so no sound card is needed and the pipe alone decides when writing blocks.
        out << "pcm.blocked { type file slave.pcm { type null } file \"" << fifo
            << "\" format \"raw\" }\n";
    }
    const char* previous = std::getenv("ALSA_CONFIG_PATH");
    // Copied because setenv() may invalidate the pointer that getenv() returned.
    const std::string previousConfig = previous ? previous : "";
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);

    // Four seconds of 16-bit stereo: far more than the pipe holds.
    const std::string wave =
        riff(format(1, 2, 44100, 16) + chunk("data", std::string(4 * 44100 * 4, '\x10')));
    auto sound = std::make_unique<platform::AlsaSound>("blocked");
    ASSERT_TRUE(sound->playWave(QByteArray(wave.data(), int(wave.size()))));
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    // Full, as far as the worker can tell: its writes go into whole pages, so the last
    // page may stay partly empty.
    const auto full = [&] {
        int queued = 0;
        // With a capacity of 65536, 61440 queued bytes already count as full.
        return ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity - 4096;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The test must reach the blocked state before it stops the sound, or a quick stop would prove
    // nothing. The deadline turns a worker that never gets there into a failed check instead of a
    // hang.
    while (!full() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int queuedNow = -1;
    ioctl(reader, FIONREAD, &queuedNow);
    EXPECT_TRUE(full()) << "the worker did not fill the pipe: " << queuedNow << " of " << capacity;

    // Destroys the sound on another thread, so a stop that blocks shows up after two seconds while
    // this thread stays free to drain the pipe. `sound` must not be touched here until that thread
    // is done.
    auto stopped = std::async(std::launch::async, [&] { sound.reset(); });
    const bool promptly = stopped.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    EXPECT_TRUE(promptly) << "stopping the sound waits for an output that takes nothing";

    // Reading the pipe lets the worker finish (and, where it was waited for, the stop).
    char buffer[65536];
    const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < drained) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        // Zero means that no writer has the pipe open any more; a negative result here normally
        // means it is empty for the moment, so the loop waits and tries again.
        if (n == 0)
            break; // the worker closed its end
        if (n < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Comes after the draining, because a stop that waits for the worker can finish only once the
    // pipe has been read.
    stopped.wait();
    // Writing to a pipe without a reader raises SIGPIPE, so the read end stays open until the
    // draining is over.
    close(reader);
    // A variable that was set but empty is treated like one that was not set.
    if (previousConfig.empty())
        unsetenv("ALSA_CONFIG_PATH");
    else
        setenv("ALSA_CONFIG_PATH", previousConfig.c_str(), 1);
    std::filesystem::remove_all(folder);
}
