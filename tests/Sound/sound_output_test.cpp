// Voices in every coding a machine may store reach the audio device in a layout the
// device takes, with the sound intact; broken images are refused with a reason.

#include "EventLoop.hpp"
#include "QtApplication.hpp"
#include "WaveWriter.hpp"

#include "Norvane/UI/Desktop/QtSoundOutput.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

using namespace SoundTest;
using UI::Wave::Format;
using UI::Wave::SampleType;

/// A device that takes only the layouts it is given and records what it is asked to play.
class RecordingDevice : public UI::AudioEndpoint {
public:
    // Keeps a copy of the samples handed to Start, together with the layout they were sent in.
    struct Played {
        std::vector<char> pcm;
        Format format;
    };

    explicit RecordingDevice(std::vector<Format> takes) : takes_(std::move(takes)) {}

    // The first accepted layout is offered as the preferred one. A device that accepts nothing
    // reports no format at all.
    std::optional<Format> PreferredFormat() override
    {
        if (takes_.empty()) return std::nullopt;
        return takes_.front();
    }
    // Only an exact match on rate, channels and sample type counts as supported.
    bool IsFormatSupported(const Format& format) override
    {
        return std::find(takes_.begin(), takes_.end(), format) != takes_.end();
    }
    // Starting fails the test if the layout is not one this device takes. The ended callback is
    // kept until PlayOut fires it or Stop drops it.
    bool Start(std::shared_ptr<const std::vector<char>> pcm, const Format& format, std::function<void()> ended) override
    {
        EXPECT_TRUE(IsFormatSupported(format)) << "asked to play a layout the device does not take";
        played.push_back({*pcm, format});
        ended_ = std::move(ended);
        return true;
    }
    // Dropping the callback means a PlayOut after Stop reports nothing.
    void Stop() override { ended_ = nullptr; }
    // Stands in for the device reaching the end of the sound, by firing the callback QtSoundOutput
    // gave to Start.
    void PlayOut()
    {
        if (ended_) ended_();
    }

    std::vector<Played> played;

private:
    std::vector<Format> takes_;
    std::function<void()> ended_;
};

/// One channel of rendered samples as values between -1 and 1.
double SampleAt(const RecordingDevice::Played& played, std::size_t frame, int c)
{
    // Frames are interleaved, so channel c of frame f starts at (f * channels + c) * width bytes.
    // Integer types are divided by their full scale: Int16 16384 reads as 0.5, and UInt8 first
    // drops its offset of 128.
    const std::size_t width = UI::Wave::BytesPerSample(played.format.type);
    const char* p = played.pcm.data() + (frame * std::size_t(played.format.channels) + std::size_t(c)) * width;
    switch (played.format.type) {
    case SampleType::UInt8:
        return (double(static_cast<unsigned char>(*p)) - 128.0) / 128.0;
    case SampleType::Int16: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return v / 32768.0;
    }
    case SampleType::Int32: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return v / 2147483648.0;
    }
    case SampleType::Float: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
    return 0;
}

/// Plays `wav` through a QtSoundOutput on `device` and returns what the device got.
RecordingDevice::Played PlayThrough(RecordingDevice*& device, std::vector<Format> takes, const std::vector<char>& wav)
{
    EnsureApplication();
    auto owned = std::make_unique<RecordingDevice>(std::move(takes));
    device = owned.get();
    UI::QtSoundOutput output(std::move(owned));
    EXPECT_TRUE(output.Play(std::make_shared<const std::vector<char>>(wav)));
    EXPECT_TRUE(output.IsPlaying());
    EXPECT_TRUE(SpinUntil([&] { return !device->played.empty(); }));
    if (device->played.empty()) return {};
    EXPECT_TRUE(output.IsPlaying());
    device->PlayOut();
    // Playback counts as over only once the device's ended callback has run.
    EXPECT_FALSE(output.IsPlaying()) << "the end of the playback is seen";
    return device->played.front();
}

struct ToneCase {
    const char* name;
    Coding coding;
    int rate;
    int channels;
    // This tolerance covers both the coding's own loss and the loss from linear resampling.
    double tolerance;  // of the coding and of linear resampling
};

class ConvertedVoice : public testing::TestWithParam<ToneCase> {};

// A device of the usual desktop kind: 48 kHz stereo, 16 bits, nothing else.
TEST_P(ConvertedVoice, PlaysTheSameToneOnADeviceThatTakesOnlyOneLayout)
{
    const ToneCase& tone = GetParam();
    const int frames = 2000;
    const Format device48k{48000, 2, SampleType::Int16};
    RecordingDevice* device = nullptr;
    const auto played = PlayThrough(device, {device48k}, ToneWave(tone.coding, tone.rate, tone.channels, frames));
    ASSERT_EQ(played.format, device48k);

    // The device layout is 2 channels of 2 bytes, so each output frame takes 4 bytes.
    const std::size_t outFrames = played.pcm.size() / 4;
    // 2000 IMA frames fill 4 blocks of 505, and all 2020 decoded frames are kept.
    const int decodedFrames = tone.coding == Coding::ImaAdpcm ? 505 * 4 : frames;  // whole blocks
    // The output length is the input length scaled by the rate ratio and rounded up. For example,
    // 8000 Hz gives 2000 * 6 = 12000 frames, and 22050 Hz IMA gives ceil(2020 * 48000 / 22050) =
    // 4398.
    EXPECT_EQ(outFrames, std::size_t(std::ceil(double(decodedFrames) * 48000 / tone.rate)));
    double worst = 0;
    // The last frames are left out of the check: 48000 / rate + 1 of them, which is 7 at 8000 Hz.
    // Their positions have no following input sample to interpolate towards.
    for (std::size_t f = 0; f + 48000 / tone.rate + 1 < outFrames; ++f)
        for (int c = 0; c < 2; ++c) {
            // A mono voice sounds the same on both channels.
            const double expected = 0.5 * Tone(tone.channels == 1 ? 0 : c, double(f) / 48000);
            worst = std::max(worst, std::abs(SampleAt(played, f, c) - expected));
        }
    EXPECT_LT(worst, tone.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCoding, ConvertedVoice,
    testing::Values(ToneCase{"MuLaw8kMono", Coding::MuLaw, 8000, 1, 0.04},
                    ToneCase{"ALaw8kMono", Coding::ALaw, 8000, 1, 0.04},
                    ToneCase{"Pcm24At44kStereo", Coding::Pcm24, 44100, 2, 0.01},
                    ToneCase{"Extensible24At16kStereo", Coding::Extensible24, 16000, 2, 0.02},
                    ToneCase{"ImaAdpcm22kMono", Coding::ImaAdpcm, 22050, 1, 0.05},
                    ToneCase{"ImaAdpcm11kStereo", Coding::ImaAdpcm, 11025, 2, 0.08},
                    ToneCase{"Pcm8At11kMono", Coding::Pcm8, 11025, 1, 0.03},
                    ToneCase{"Pcm16At22kMono", Coding::Pcm16, 22050, 1, 0.01},
                    ToneCase{"Pcm32At96kStereo", Coding::Pcm32, 96000, 2, 0.01},
                    ToneCase{"Float32At24kMono", Coding::Float32, 24000, 1, 0.01},
                    ToneCase{"Float64At32kStereo", Coding::Float64, 32000, 2, 0.01}),
    [](const testing::TestParamInfo<ToneCase>& info) { return info.param.name; });

// A device that takes the voice's own layout gets its samples unchanged; one that takes
// its rate and channels in another sample type gets them in that type.
TEST(SoundOutput, DeviceThatTakesTheVoiceLayoutGetsTheSamplesUnchanged)
{
    const auto wav = ToneWave(Coding::Pcm24, 44100, 2, 500);
    RecordingDevice* device = nullptr;
    // The device prefers 48 kHz, but it also takes the voice's own rate and channels in Int32. The
    // output picks that layout, so no resampling is needed.
    auto played = PlayThrough(device, {{48000, 2, SampleType::Int16}, {44100, 2, SampleType::Int32}}, wav);
    ASSERT_EQ(played.format, (Format{44100, 2, SampleType::Int32}));
    ASSERT_EQ(played.pcm.size(), 500u * 2 * 4);
    // The data chunk is the last in the image, so its start is the image size minus the sample
    // bytes. Here that is 500 frames * 2 channels * 3 bytes = 3000.
    const std::size_t dataAt = wav.size() - 500 * 2 * 3;
    for (std::size_t i = 0; i < 1000; ++i) {
        std::int32_t got;
        std::memcpy(&got, played.pcm.data() + i * 4, 4);
        const auto* in = reinterpret_cast<const unsigned char*>(wav.data() + dataAt + i * 3);
        // Each 24-bit sample is expected in the top three bytes of the 32-bit word, keeping its
        // sign.
        const auto stored = std::int32_t(std::uint32_t(in[0] << 8 | in[1] << 16 | in[2] << 24));
        ASSERT_EQ(got, stored) << "sample " << i;
    }

    const auto pcm16 = ToneWave(Coding::Pcm16, 22050, 1, 300);
    played = PlayThrough(device, {{48000, 2, SampleType::Int16}, {22050, 1, SampleType::Float}}, pcm16);
    ASSERT_EQ(played.format, (Format{22050, 1, SampleType::Float}));
    for (std::size_t f = 0; f < 300; ++f) {
        std::int16_t stored;
        std::memcpy(&stored, pcm16.data() + pcm16.size() - 600 + f * 2, 2);
        // 16-bit samples converted to float must equal the stored value divided by 32768 exactly.
        // The last 600 bytes of the image hold the 300 samples.
        ASSERT_EQ(SampleAt(played, f, 0), stored / 32768.0);
    }
}

TEST(SoundOutput, WithoutAudioDeviceThePlaybackEndsAtOnce)
{
    EnsureApplication();
    // A device that takes no layout has no preferred format. Play still accepts the sound, and
    // playback then ends by itself.
    UI::QtSoundOutput output(std::make_unique<RecordingDevice>(std::vector<Format>{}));
    ASSERT_TRUE(output.Play(std::make_shared<const std::vector<char>>(ToneWave(Coding::MuLaw, 8000, 1, 100))));
    EXPECT_TRUE(SpinUntil([&] { return !output.IsPlaying(); }));
}

struct BrokenCase {
    const char* name;
    std::vector<char> bytes;
    const char* reason;  // part of the error's text
};

std::vector<BrokenCase> BrokenCases()
{
    const auto pcm = FormatBody(1, 1, 8000, 2, 16);
    const std::vector<char> samples(64, 0);
    std::vector<char> noData = Wave(pcm, samples);
    // With a 16-byte format body, the data chunk's tag sits at byte 36 (12 + 8 + 16). Overwriting
    // it leaves the image with an unknown chunk and no data chunk.
    std::memcpy(noData.data() + 36, "junk", 4);
    // The data chunk comes first and holds 2 zero bytes, and no format chunk follows.
    std::vector<char> dataFirst{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 2, 0, 0, 0, 0, 0};
    return {
        {"NotRiff", std::vector<char>(100, 'x'), "not a WAV image"},
        {"Mp3InWav", Wave(FormatBody(0x55, 1, 8000, 1, 0), samples), "format 0x0055"},
        {"TwelveBitPcm", Wave(FormatBody(1, 1, 8000, 2, 12), samples), "12-bit"},
        {"ShortFormat", Wave(std::vector<char>(pcm.begin(), pcm.begin() + 10), samples), "format chunk is too short"},
        {"NoChannels", Wave(FormatBody(1, 0, 8000, 2, 16), samples), "0 channels"},
        {"ZeroRate", Wave(FormatBody(1, 1, 0, 2, 16), samples), "sample rate"},
        {"BadAdpcmBlock", Wave(FormatBody(0x11, 1, 8000, 3, 4), samples), "IMA ADPCM"},
        {"EmptyData", Wave(pcm, {}), "no samples"},
        {"NoDataChunk", noData, "no data chunk"},
        {"DataBeforeFormat", dataFirst, "before its format"},
    };
}

TEST(SoundOutput, BrokenVoicesAreRefusedWithTheirReason)
{
    EnsureApplication();
    for (const auto& broken : BrokenCases()) {
        SCOPED_TRACE(broken.name);
        try {
            // Each broken image must be refused by Decode with an Unplayable error whose text
            // contains the expected reason, and also by Play. Even after pending events are
            // processed, nothing may reach the device.
            UI::Wave::Decode(broken.bytes.data(), broken.bytes.size());
            ADD_FAILURE() << "decoded";
        } catch (const UI::Wave::Unplayable& error) {
            EXPECT_NE(std::string(error.what()).find(broken.reason), std::string::npos) << error.what();
        }
        auto owned = std::make_unique<RecordingDevice>(std::vector<Format>{{8000, 1, SampleType::Int16}});
        RecordingDevice* device = owned.get();
        UI::QtSoundOutput output(std::move(owned));
        EXPECT_FALSE(output.Play(std::make_shared<const std::vector<char>>(broken.bytes)));
        EXPECT_FALSE(output.IsPlaying());
        QCoreApplication::processEvents();
        EXPECT_TRUE(device->played.empty());
    }
}

// Whatever a cut-off download leaves, decoding gives samples or a reason, never a crash
// or a read past the bytes (the sanitizer builds watch the second).
TEST(SoundOutput, EveryCutOffImageDecodesOrIsRefused)
{
    for (Coding coding : {Coding::ImaAdpcm, Coding::Extensible24, Coding::MuLaw}) {
        const auto wav = ToneWave(coding, 8000, 2, 600);
        // Every prefix is tried, from 0 bytes up to the whole image. Any exception other than
        // Unplayable escapes and fails the test.
        for (std::size_t size = 0; size <= wav.size(); ++size) {
            const std::vector<char> cut(wav.begin(), wav.begin() + std::ptrdiff_t(size));
            try {
                const auto sound = UI::Wave::Decode(cut.data(), cut.size());
                // The tone is stereo, so a successful decode must yield whole frames: an even
                // sample count.
                EXPECT_EQ(sound.samples.size() % 2, 0u);
            } catch (const UI::Wave::Unplayable&) {
            }
        }
    }
}

}  // namespace
