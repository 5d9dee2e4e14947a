// Playing a wave file on ALSA's default PCM without blocking the caller.
#include "platform/alsa/AlsaSound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kapturix::platform {

struct AlsaSound::Playback {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

namespace {

// Plays a wave by opening and configuring the PCM on the caller's thread, then handing it with a
// copy of the samples to one worker, which writes, finishes and closes it. Caller and worker share
// only the stop flag, and an earlier worker is joined before the next one starts.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaErrors() {
    static const bool silenced = [] {
        snd_lib_error_set_handler(&ignoreAlsaError);
        return true;
    }();
    (void)silenced;
}

constexpr unsigned kLatencyMicroseconds = 200000;
/// How long a worker waits for room in the output before it looks at its stop flag again.
constexpr int kPollMilliseconds = 10;

/// Writes the samples to the non-blocking `pcm`, waiting for room in short steps; false
/// when the output failed or the stop flag was raised.
bool writeAll(snd_pcm_t* pcm, const std::vector<uint8_t>& samples, size_t frameBytes,
              const std::atomic<bool>& stop) {
    const size_t frames = samples.size() / frameBytes;
    size_t written = 0;
    while (written < frames) {
        if (stop.load())
            return false;
        const snd_pcm_uframes_t chunk = std::min<size_t>(frames - written, 1024);
        snd_pcm_sframes_t result =
            snd_pcm_writei(pcm, samples.data() + written * frameBytes, chunk);
        if (result == -EAGAIN) {
            snd_pcm_wait(pcm, kPollMilliseconds);
            continue;
        }
        if (result < 0)
            result = snd_pcm_recover(pcm, int(result), 1);
        if (result < 0)
            return false;
        written += size_t(result);
    }
    return true;
}

/// Lets the output play what it holds, looking at the stop flag meanwhile; gives up after
/// `limit`, as an output that never plays would otherwise keep the worker for ever.
void drainUnlessStopped(snd_pcm_t* pcm, const std::atomic<bool>& stop,
                        std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int result = snd_pcm_drain(pcm); // non-blocking: -EAGAIN while it drains
    while (result == -EAGAIN && snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING) {
        if (stop.load() || std::chrono::steady_clock::now() >= deadline)
            return;
        snd_pcm_wait(pcm, kPollMilliseconds);
    }
}

void play(snd_pcm_t* pcm, std::vector<uint8_t> samples, size_t frameBytes, unsigned rate,
          std::shared_ptr<AlsaSound::Playback> playback) {
    const auto duration =
        std::chrono::milliseconds(samples.size() / frameBytes * 1000 / std::max(rate, 1u));
    if (writeAll(pcm, samples, frameBytes, playback->stop))
        drainUnlessStopped(pcm, playback->stop, duration + std::chrono::seconds(1));
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    std::lock_guard<std::mutex> lock(playback->mutex);
    playback->done = true;
    playback->ended.notify_all();
}

} // namespace

AlsaSound::AlsaSound(std::string device) : device_(std::move(device)) {
    silenceAlsaErrors();
}

AlsaSound::~AlsaSound() {
    stopPlaying();
}

void AlsaSound::stopPlaying() {
    if (!playing_)
        return;
    playing_->stop = true;
    std::unique_lock<std::mutex> lock(playing_->mutex);
    playing_->ended.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                             [&] { return playing_->done; });
    lock.unlock();
    playing_.reset(); // a worker still blocked keeps its own share
}

bool AlsaSound::playWave(const QByteArray& bytes) {
    const std::optional<WaveData> wave =
        parseWave(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    if (!wave)
        return false;
    stopPlaying();

    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    const snd_pcm_format_t format =
        wave->bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, wave->channels,
                           wave->sampleRate, 1, kLatencyMicroseconds) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    std::vector<uint8_t> samples(wave->samples, wave->samples + wave->sampleBytes);
    const size_t frameBytes = size_t(wave->channels) * (wave->bitsPerSample / 8);
    playing_ = std::make_shared<Playback>();
    // Detached: the interface never joins it (see stopPlaying()); it holds what it uses.
    std::thread(play, pcm, std::move(samples), frameBytes, wave->sampleRate, playing_).detach();
    return true;
}

} // namespace kapturix::platform
