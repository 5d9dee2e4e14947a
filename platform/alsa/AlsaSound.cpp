// Playing a wave file on ALSA's default PCM without blocking the caller.
#include "platform/alsa/AlsaSound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <vector>

namespace kapturix::platform {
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

void writeAll(snd_pcm_t* pcm, std::vector<uint8_t> samples, size_t frameBytes,
              std::atomic<bool>& stop) {
    const size_t frames = samples.size() / frameBytes;
    size_t written = 0;
    while (written < frames && !stop.load()) {
        // Short chunks let the stop flag be checked often: 1024 frames last about 23 ms at 44100
        // Hz.
        const snd_pcm_uframes_t chunk = std::min<size_t>(frames - written, 1024);
        snd_pcm_sframes_t result =
            snd_pcm_writei(pcm, samples.data() + written * frameBytes, chunk);
        // A successful recovery from an underrun or suspend returns 0, so `written` stays put and
        // the same chunk is tried again; other errors stay negative and end the loop.
        if (result < 0)
            result = snd_pcm_recover(pcm, int(result), 1);
        if (result < 0)
            break;
        written += size_t(result);
    }
    // Drop discards what is still buffered; drain blocks until it has been played.
    if (stop.load())
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}

} // namespace

AlsaSound::AlsaSound(std::string device) : device_(std::move(device)) {
    silenceAlsaErrors();
}

AlsaSound::~AlsaSound() {
    stopPlaying();
}

void AlsaSound::stopPlaying() {
    // A worker that has finished by itself is still joinable and must be joined too, since
    // assigning to a joinable std::thread ends the program.
    if (!player_.joinable())
        return;
    stop_ = true;
    player_.join();
    // Cleared only after the join, so the old worker cannot miss the request and the next one does
    // not start stopped.
    stop_ = false;
}

bool AlsaSound::playWave(const QByteArray& bytes) {
    const std::optional<WaveData> wave =
        parseWave(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    if (!wave)
        return false;
    stopPlaying();

    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return false;
    const snd_pcm_format_t format =
        wave->bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, wave->channels,
                           wave->sampleRate, 1, kLatencyMicroseconds) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    // The parsed samples point into the caller's bytes, which may be gone while the worker still
    // plays.
    std::vector<uint8_t> samples(wave->samples, wave->samples + wave->sampleBytes);
    const size_t frameBytes = size_t(wave->channels) * (wave->bitsPerSample / 8);
    player_ = std::thread(writeAll, pcm, std::move(samples), frameBytes, std::ref(stop_));
    return true;
}

} // namespace kapturix::platform
