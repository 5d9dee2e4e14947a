// The sound service on ALSA: the default PCM, fed from a worker thread.
#pragma once

#include "platform/Sound.h"

#include <atomic>
#include <string>
#include <thread>

namespace kapturix::platform {

/// Opens the PCM device on the calling thread, so a missing or busy output is known at
/// once, and writes the samples on a worker thread of its own. ALSA's error messages are
/// kept off stderr.
class AlsaSound : public Sound {
public:
    /// Plays on the ALSA device `device` ("default": whatever the desktop's configuration
    /// names, PipeWire and PulseAudio included).
    explicit AlsaSound(std::string device = "default");
    /// Stops a sound still playing and waits for the worker.
    ~AlsaSound() override;
    AlsaSound(const AlsaSound&) = delete;
    AlsaSound& operator=(const AlsaSound&) = delete;

    bool playWave(const QByteArray& wave) override;

private:
    void stopPlaying();

    std::string device_;
    std::thread player_;
    std::atomic<bool> stop_{false};
};

} // namespace kapturix::platform
