#pragma once
// The machines' voice messages come as WAV images in whatever layout the machine keeps
// them: PCM of 8 to 32 bits, floating point, G.711 µ-law or A-law, IMA ADPCM, at any
// sample rate. The audio device takes only some layouts, so a voice is decoded to
// samples first and rendered again in a layout the device takes.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace UI::Wave {

/// The bytes are no WAV image, or one in a layout that cannot be decoded; what() says why.
class Unplayable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SampleType { UInt8, Int16, Int32, Float };

/// Decoded samples, interleaved by channel, each between -1 and 1.
struct Sound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
    /// The device sample type that keeps what was stored without loss.
    SampleType stored = SampleType::Int16;

    std::size_t Frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

/// A layout of PCM samples an audio device may take.
struct Format {
    int sampleRate = 0;
    int channels = 0;
    SampleType type = SampleType::Int16;

    friend bool operator==(const Format&, const Format&) = default;
};

/// Decodes a WAV image. A data chunk shorter than it claims gives the frames it has.
/// Throws Unplayable.
Sound Decode(const char* data, std::size_t size);

/// The layout a device is first asked to take: the sound's own rate, channels and type.
Format NaturalFormat(const Sound& sound);

/// The samples resampled (linear interpolation), remapped to the format's channels and
/// quantised to its sample type, ready for the device.
std::vector<char> Render(const Sound& sound, const Format& format);

std::size_t BytesPerSample(SampleType type);

}  // namespace UI::Wave
