#pragma once
// Plays the machines' voice messages (WAV bytes in memory) on the default audio output
// through Qt Multimedia. Any thread may call it; the audio objects live on the GUI thread.
// A voice is decoded and rendered in a layout the device takes, so a rate, sample size
// or coding the device does not take natively still plays.

#include "Monitoring/Popup.hpp"
#include "Norvane/UI/Desktop/Wave.hpp"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace UI {

/// The device the voices go to. Called on the GUI thread only.
class AudioEndpoint {
public:
    virtual ~AudioEndpoint() = default;
    /// Nothing when there is no audio output.
    virtual std::optional<Wave::Format> PreferredFormat() = 0;
    virtual bool IsFormatSupported(const Wave::Format& format) = 0;
    /// Starts playing `pcm`; `ended` runs on the GUI thread once it has played out.
    /// False when the device refused.
    virtual bool Start(std::shared_ptr<const std::vector<char>> pcm, const Wave::Format& format,
                       std::function<void()> ended) = 0;
    /// Stops at once; `ended` of the playback is not called any more.
    virtual void Stop() = 0;
};

/// The system's default audio output through Qt Multimedia.
std::unique_ptr<AudioEndpoint> MakeDefaultAudioEndpoint();

/// The layout to render a sound in for `endpoint`: its own when the device takes it,
/// else the same rate and channels in another sample type, else the device's preferred
/// layout. Nothing when there is no device.
std::optional<Wave::Format> ChooseFormat(AudioEndpoint& endpoint, const Wave::Sound& sound);

class QtSoundOutput : public QObject, public MachineEvent::SoundOutput {
    Q_OBJECT
public:
    explicit QtSoundOutput(QObject* parent = nullptr);
    QtSoundOutput(std::unique_ptr<AudioEndpoint> endpoint, QObject* parent = nullptr);
    ~QtSoundOutput() override;

    /// False when a sound is still playing (it is not interrupted) or when the bytes are
    /// not a WAV image that can be decoded (the reason goes to the warning log). Never
    /// waits for the GUI thread: a missing or refusing audio device shows as a playback
    /// that has already ended.
    bool Play(const std::shared_ptr<const MachineEvent::WaveBytes>& wav) override;
    bool IsPlaying() override { return playing_; }
    void Stop() override;

private:
    bool StartOnGuiThread(const std::shared_ptr<const Wave::Sound>& sound);
    void StopOnGuiThread();

    std::unique_ptr<AudioEndpoint> endpoint_;
    std::atomic<bool> playing_{false};
    unsigned playback_ = 0;  // GUI thread: counts playbacks, so a late end of an old one is ignored
};

}  // namespace UI
