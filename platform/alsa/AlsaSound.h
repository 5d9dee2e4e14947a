// The sound service on ALSA: the default PCM, fed from a worker thread.
#pragma once

#include "platform/Sound.h"

#include <memory>
#include <string>

namespace kapturix::platform {

/// Opens the PCM device on the calling thread without waiting for it, so a missing or busy
/// output is known at once, and writes the samples on a worker thread of its own. The
/// interface never waits on the sound: the worker writes without blocking and checks its stop
/// flag at least every few milliseconds, and a worker that an output keeps blocked all the
/// same is left to finish by itself. ALSA's error messages are kept off stderr.
class AlsaSound : public Sound {
public:
    /// Plays on the ALSA device `device` ("default": whatever the desktop's configuration
    /// names, PipeWire and PulseAudio included).
    explicit AlsaSound(std::string device = "default");
    /// Stops a sound still playing (see stopPlaying()).
    ~AlsaSound() override;
    AlsaSound(const AlsaSound&) = delete;
    AlsaSound& operator=(const AlsaSound&) = delete;

    bool playWave(const QByteArray& wave) override;

    /// Asks the sound still playing to stop and gives its worker a moment (kStopWaitMs) to
    /// close the output, so that the next sound finds it free; a worker still busy after
    /// that is let go and closes the output when its output lets it.
    void stopPlaying();
    /// The longest the interface waits for a worker to stop.
    static constexpr int kStopWaitMs = 50;

    /// What one worker and the interface share.
    struct Playback;

private:
    std::string device_;
    std::shared_ptr<Playback> playing_;
};

} // namespace kapturix::platform
