/*
 * Plays WAV bytes through Qt Multimedia on the default output device. Play decodes on the calling
 * thread, marks the output as playing and posts the start to the GUI thread. StartOnGuiThread
 * picks a format with ChooseFormat, renders PCM and starts the endpoint. Its end callback is
 * tagged with a playback number, so an end notice from an older playback does not clear
 * `playing_`. Stop clears the flag at once and posts the real stop. The AudioEndpoint interface
 * lets another device be injected; QtAudioEndpoint owns the sink, the buffer and the PCM the
 * buffer reads.
 */
#include "Norvane/UI/Desktop/QtSoundOutput.hpp"

#include "Norvane/UI/Window/GuiThread.hpp"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QThread>

#include <cstdio>

namespace UI {

namespace {

// Runs `work` on the context's (GUI) thread without waiting: the voice threads that
// call in may be the very threads the GUI thread is waiting for at shutdown.
template <class Work>
void postTo(QObject* context, Work work)
{
    // On the context's own thread the work runs at once, inline.
    if (QThread::currentThread() == context->thread())
        work();
    else
        GuiThread::Post(context, std::move(work));
}

QAudioFormat::SampleFormat ToQt(Wave::SampleType type)
{
    switch (type) {
    case Wave::SampleType::UInt8:
        return QAudioFormat::UInt8;
    case Wave::SampleType::Int16:
        return QAudioFormat::Int16;
    case Wave::SampleType::Int32:
        return QAudioFormat::Int32;
    case Wave::SampleType::Float:
        return QAudioFormat::Float;
    }
    // Reached only for a value outside the enum.
    return QAudioFormat::Int16;
}

std::optional<Wave::SampleType> FromQt(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return Wave::SampleType::UInt8;
    case QAudioFormat::Int16:
        return Wave::SampleType::Int16;
    case QAudioFormat::Int32:
        return Wave::SampleType::Int32;
    case QAudioFormat::Float:
        return Wave::SampleType::Float;
    // Every other Qt format, such as Unknown, has no Wave type.
    default:
        return std::nullopt;
    }
}

QAudioFormat ToQt(const Wave::Format& format)
{
    QAudioFormat qt;
    qt.setSampleRate(format.sampleRate);
    qt.setChannelCount(format.channels);
    qt.setSampleFormat(ToQt(format.type));
    return qt;
}

class QtAudioEndpoint : public AudioEndpoint {
public:
    std::optional<Wave::Format> PreferredFormat() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return std::nullopt;
        const QAudioFormat preferred = device.preferredFormat();
        const auto type = FromQt(preferred.sampleFormat());
        // An unusable preferred format is replaced by 48000 Hz stereo Int16, which is not itself
        // checked against the device.
        if (!type || preferred.sampleRate() <= 0 || preferred.channelCount() <= 0)
            return Wave::Format{48000, 2, Wave::SampleType::Int16};
        return Wave::Format{preferred.sampleRate(), preferred.channelCount(), *type};
    }

    bool IsFormatSupported(const Wave::Format& format) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        return !device.isNull() && device.isFormatSupported(ToQt(format));
    }

    bool Start(std::shared_ptr<const std::vector<char>> pcm, const Wave::Format& format,
               std::function<void()> ended) override
    {
        // Any earlier playback is stopped and disconnected first, so its end callback cannot fire.
        Stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return false;
        pcm_ = std::move(pcm);
        buffer_ = std::make_unique<QBuffer>();
        // fromRawData does not copy, so `pcm_` keeps the bytes alive for as long as `buffer_`
        // reads them.
        buffer_->setData(QByteArray::fromRawData(pcm_->data(), qsizetype(pcm_->size())));
        buffer_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device, ToQt(format));
        // `ended` runs when all data has played (Idle) or on a stop. The sink is the context, so
        // the connection goes with it.
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(), [ended](QAudio::State state) {
            if (state == QAudio::IdleState || state == QAudio::StoppedState) ended();
        });
        sink_->start(buffer_.get());
        // A start that fails returns false, and the sink stays held until the next Stop.
        return sink_->error() == QAudio::NoError;
    }

    void Stop() override
    {
        if (sink_) {
            // Disconnecting first keeps the StoppedState change of a deliberate stop from calling
            // `ended`.
            sink_->disconnect();
            sink_->stop();
        }
        // The sink goes before the buffer it reads, and the buffer before the PCM it points into.
        sink_.reset();
        buffer_.reset();
        pcm_.reset();
    }

    ~QtAudioEndpoint() override { Stop(); }

private:
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QBuffer> buffer_;
    std::shared_ptr<const std::vector<char>> pcm_;
};

}  // namespace

std::unique_ptr<AudioEndpoint> MakeDefaultAudioEndpoint() { return std::make_unique<QtAudioEndpoint>(); }

// Tries the sound's natural format, then the same rate and channels as Int16, Float and Int32, and
// finally the device's preferred format. For example, 22050 Hz mono UInt8 unsupported with Int16
// supported gives 22050 Hz mono Int16.
std::optional<Wave::Format> ChooseFormat(AudioEndpoint& endpoint, const Wave::Sound& sound)
{
    const auto preferred = endpoint.PreferredFormat();
    if (!preferred) return std::nullopt;
    Wave::Format format = Wave::NaturalFormat(sound);
    if (endpoint.IsFormatSupported(format)) return format;
    for (auto type : {Wave::SampleType::Int16, Wave::SampleType::Float, Wave::SampleType::Int32}) {
        format.type = type;
        if (endpoint.IsFormatSupported(format)) return format;
    }
    return preferred;
}

QtSoundOutput::QtSoundOutput(QObject* parent) : QtSoundOutput(MakeDefaultAudioEndpoint(), parent) {}

QtSoundOutput::QtSoundOutput(std::unique_ptr<AudioEndpoint> endpoint, QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint))
{
}

// Stops directly rather than posting, because the object is going away.
QtSoundOutput::~QtSoundOutput() { StopOnGuiThread(); }

bool QtSoundOutput::Play(const std::shared_ptr<const MachineEvent::WaveBytes>& wav)
{
    // A second Play while one is playing is refused, and so is missing data.
    if (!wav || playing_) return false;
    std::shared_ptr<const Wave::Sound> sound;
    try {
        sound = std::make_shared<const Wave::Sound>(Wave::Decode(wav->data(), wav->size()));
    } catch (const Wave::Unplayable& error) {
        std::fprintf(stderr, "norvane4: voice not played: %s\n", error.what());
        return false;
    }
    // Playing from now on; a device that cannot take it ends the playback at once.
    playing_ = true;
    // `sound` is captured by value, so the decoded sound lives until the GUI thread uses it.
    postTo(this, [this, sound] {
        if (!StartOnGuiThread(sound)) playing_ = false;
    });
    return true;
}

bool QtSoundOutput::StartOnGuiThread(const std::shared_ptr<const Wave::Sound>& sound)
{
    const auto format = ChooseFormat(*endpoint_, *sound);
    if (!format) return false;
    std::shared_ptr<const std::vector<char>> pcm;
    try {
        pcm = std::make_shared<const std::vector<char>>(Wave::Render(*sound, *format));
    } catch (const Wave::Unplayable& error) {
        std::fprintf(stderr, "norvane4: voice not played: %s\n", error.what());
        return false;
    }
    // Each start takes a new number, and StopOnGuiThread also advances it, so only the latest
    // playback's end clears `playing_`.
    const unsigned playback = ++playback_;
    return endpoint_->Start(std::move(pcm), *format, [this, playback] {
        if (playback == playback_) playing_ = false;
    });
}

void QtSoundOutput::Stop()
{
    // The flag drops at once on the caller's thread; the device stops later on the GUI thread.
    playing_ = false;
    postTo(this, [this] { StopOnGuiThread(); });
}

void QtSoundOutput::StopOnGuiThread()
{
    // Advancing the counter first makes the end callback of the playback being stopped a no-op.
    ++playback_;
    if (endpoint_) endpoint_->Stop();
    playing_ = false;
}

}  // namespace UI
