/*
 * Turns a RIFF/WAVE image into a Sound of interleaved float samples in [-1, 1], and renders a
 * Sound into raw interleaved bytes of a requested rate, channel count and sample type. Decode
 * walks the chunks and ReadFormat checks the format chunk. The data chunk then goes to DecodeIma
 * for IMA ADPCM, or to DecodeSamples for PCM, IEEE float, mu-law and A-law; each appends to the
 * Sound and records the stored sample type. Render resamples by linear interpolation, maps
 * channels and converts each value, refusing results over a size cap. Every rejection throws
 * Unplayable with a sentence for the user.
 */
#include "Norvane/UI/Desktop/Wave.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace UI::Wave {
namespace {

// Format tags as read from the format chunk; ReadFormat replaces Extensible with the tag taken
// from its sub-format GUID, so the decoders never see Extensible itself.
enum FormatTag : std::uint16_t {
    Pcm = 0x0001,
    IeeeFloat = 0x0003,
    ALaw = 0x0006,
    MuLaw = 0x0007,
    ImaAdpcm = 0x0011,
    Extensible = 0xFFFE,
};

// Limits ReadFormat enforces; all later code may rely on 1 to 8 channels and a rate that fits an
// int.
constexpr int maxChannels = 8;
constexpr int minSampleRate = 1000;
constexpr int maxSampleRate = 768000;
// Far above any spoken message; a larger result is a broken header, not a voice.
constexpr double maxRenderedBytes = 512.0 * 1024 * 1024;

// Little-endian readers: the caller must have four (Le32) or two (Le16) readable bytes at p. The
// top byte is widened before its shift so that a byte of 0x80 or more cannot shift into the sign
// bit of an int.
std::uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Four upper-case hex digits of the low 16 bits behind a 0x prefix, for format tags in messages:
// 0x11 gives "0x0011", and any higher bits are dropped.
std::string Hex(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x0000";
    for (int i = 5; i >= 2; --i, value >>= 4) text[std::size_t(i)] = digits[value & 0xF];
    return text;
}

// Every decoding failure leaves through here, so callers only ever see Unplayable carrying a
// user-facing sentence.
[[noreturn]] void Fail(const std::string& why) { throw Unplayable(why); }

// Format chunk fields after ReadFormat's checks; samplesPerBlock stays 0 when the chunk declares
// none, which DecodeIma takes as no constraint.
struct FormatChunk {
    std::uint16_t tag = 0;
    int channels = 0;
    int sampleRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    int samplesPerBlock = 0;  // IMA ADPCM only
};

// Parses the fixed 16 bytes of a format chunk and, where present, its extension; the byte rate at
// offset 8 is not read. Only channels and rate are checked here; block size and bit depth are
// checked by the decoder that uses them.
FormatChunk ReadFormat(const unsigned char* body, std::size_t length)
{
    if (length < 16) Fail("the WAV format chunk is too short");
    FormatChunk format;
    format.tag = Le16(body);
    format.channels = Le16(body + 2);
    const std::uint32_t rate = Le32(body + 4);
    format.blockAlign = Le16(body + 12);
    format.bitsPerSample = Le16(body + 14);
    // The declared extension size is clipped to the bytes actually in the chunk, so a size larger
    // than the chunk cannot lead to reads past it.
    const std::size_t extra = length >= 18 ? std::min<std::size_t>(Le16(body + 16), length - 18) : 0;
    if (format.tag == Extensible) {
        // The real tag is the first two bytes of the sub-format GUID.
        if (extra < 22) Fail("the WAV extensible format chunk is too short");
        // The six extension bytes before the GUID (valid bits, then channel mask) are skipped,
        // which is why 22 extension bytes are required: six plus the 16-byte GUID.
        format.tag = Le16(body + 18 + 6);
    }
    if (format.tag == ImaAdpcm && extra >= 2) format.samplesPerBlock = Le16(body + 18);
    if (format.channels < 1 || format.channels > maxChannels)
        Fail("the WAV image has " + std::to_string(format.channels) + " channels");
    // The rate is checked as unsigned before the int conversion, so a value above INT_MAX cannot
    // wrap into the allowed range.
    if (rate < std::uint32_t(minSampleRate) || rate > std::uint32_t(maxSampleRate)) 
        Fail("the WAV sample rate of " + std::to_string(rate) + " Hz is out of range");
    format.sampleRate = int(rate);
    return format;
}

// Expands one 8-bit mu-law code to the linear 16-bit scale and divides by 32768; codes are stored
// complemented, hence the inversion first.
float FromMuLaw(unsigned char code)
{
    code = static_cast<unsigned char>(~code);
    const int exponent = (code >> 4) & 7;
    int magnitude = ((((code & 0x0F) << 3) + 0x84) << exponent) - 0x84;
    return float((code & 0x80) ? -magnitude : magnitude) / 32768.0f;
}

// Expands one 8-bit A-law code the same way; after the XOR, a set top bit means a positive value,
// the opposite sign sense from mu-law.
float FromALaw(unsigned char code)
{
    code ^= 0x55;
    int magnitude = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return float((code & 0x80) ? magnitude : -magnitude) / 32768.0f;
}

constexpr std::array<int, 89> imaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 8> imaIndexShift = {-1, -1, -1, -1, 2, 4, 6, 8};

// Decoder state for one channel within one block: the last predicted sample and the current index
// into imaSteps.
struct ImaChannel {
    int predictor = 0;
    int index = 0;

    // Decodes one 4-bit code: bits 2 to 0 add a half, a quarter and an eighth of the step to an
    // eighth of it, and bit 3 negates the difference. Example with step 7 and code 0b0101: 7>>3 =
    // 0, plus 7, plus 7>>2 = 1, giving +8. Predictor and index are clamped so neither the 16-bit
    // range nor the table can be left.
    float Next(int nibble)
    {
        const int step = imaSteps[std::size_t(index)];
        int difference = step >> 3;
        if (nibble & 4) difference += step;
        if (nibble & 2) difference += step >> 1;
        if (nibble & 1) difference += step >> 2;
        predictor = std::clamp(predictor + ((nibble & 8) ? -difference : difference), -32768, 32767);
        index = std::clamp(index + imaIndexShift[std::size_t(nibble & 7)], 0, int(imaSteps.size()) - 1);
        return float(predictor) / 32768.0f;
    }
};

// Each block starts with a header per channel (first sample and step index), then
// groups of four bytes (eight samples) per channel in turn, low nibble first.
void DecodeIma(const FormatChunk& format, const unsigned char* data, std::size_t size, Sound& sound)
{
    // A block needs a four-byte header per channel followed by a whole number of four-byte groups
    // per channel; otherwise the sample positions below would not line up.
    const std::size_t channels = std::size_t(format.channels);
    const std::size_t block = std::size_t(format.blockAlign);
    if (format.bitsPerSample != 4 || block <= 4 * channels || (block - 4 * channels) % (4 * channels) != 0)
        Fail("the IMA ADPCM block layout is not valid");
    // Frames per block: two per data byte per channel, plus the header sample. Stereo with
    // blockAlign 2048 gives (2048-8)*2/2+1 = 2041; mono with 256 gives 252*2+1 = 505.
    const std::size_t perBlock = (block - 4 * channels) * 2 / channels + 1;
    // A declared count that disagrees with the layout means the header contradicts itself; zero
    // means none was declared.
    if (format.samplesPerBlock != 0 && std::size_t(format.samplesPerBlock) != perBlock)
        Fail("the IMA ADPCM block size does not match its sample count");
    // Only whole blocks are decoded, so trailing bytes shorter than blockAlign are ignored.
    // Channel state is created anew for each block because each header restarts the predictor and
    // step index.
    for (std::size_t at = 0; at + block <= size; at += block) {
        const unsigned char* p = data + at;
        std::vector<ImaChannel> state(channels);
        // The block's frames are sized first and then filled by index, interleaved by frame, with
        // the header sample as frame 0.
        const std::size_t first = sound.samples.size();
        sound.samples.resize(first + perBlock * channels);
        for (std::size_t c = 0; c < channels; ++c) {
            // Header layout per channel: a signed 16-bit first sample, then the step index byte;
            // the fourth header byte is not read.
            state[c].predictor = std::int16_t(Le16(p + 4 * c));
            state[c].index = p[4 * c + 2];
            if (state[c].index >= int(imaSteps.size())) Fail("an IMA ADPCM block has a step index out of range");
            sound.samples[first + c] = float(state[c].predictor) / 32768.0f;
        }
        const unsigned char* nibbles = p + 4 * channels;
        const std::size_t groups = (block - 4 * channels) / (4 * channels);
        for (std::size_t g = 0; g < groups; ++g)
            for (std::size_t c = 0; c < channels; ++c)
                for (std::size_t b = 0; b < 4; ++b) {
                    const unsigned char byte = nibbles[(g * channels + c) * 4 + b];
                    // Byte b of group g holds frame 1+8g+2b in its low nibble and the next frame
                    // in its high nibble; for example g=1, b=3 gives frames 15 and 16.
                    const std::size_t frame = 1 + g * 8 + b * 2;
                    sound.samples[first + frame * channels + c] = state[c].Next(byte & 0x0F);
                    sound.samples[first + (frame + 1) * channels + c] = state[c].Next(byte >> 4);
                }
    }
}

// Uncompressed and G.711 samples: one fixed-size sample after the other.
void DecodeSamples(const FormatChunk& format, const unsigned char* data, std::size_t size, Sound& sound)
{
    const int bits = format.bitsPerSample;
    // Bytes per sample, rounded up from the bit depth: 24 bits gives 3, while 12 gives 2 but has
    // no reader and fails below.
    const std::size_t width = std::size_t(bits + 7) / 8;
    // Chosen from tag and bit depth; it stays null for any unsupported pair, unknown tags
    // included, and that null is the single failure check below.
    float (*read)(const unsigned char*) = nullptr;
    switch (format.tag) {
    case Pcm:
        // The stored type records source precision for NaturalFormat: PCM of 8 bits or less is
        // unsigned, and 24- and 32-bit PCM are both kept as Int32.
        sound.stored = bits <= 8 ? SampleType::UInt8 : bits <= 16 ? SampleType::Int16 : SampleType::Int32;
        if (bits == 8)
            read = [](const unsigned char* p) { return float(int(p[0]) - 128) / 128.0f; };
        else if (bits == 16)
            read = [](const unsigned char* p) { return float(std::int16_t(Le16(p))) / 32768.0f; };
        else if (bits == 24)
            read = [](const unsigned char* p) {
                // Moving the three bytes to the top of 32 bits and shifting back down sign-extends
                // them: bytes FF FF FF give -1.
                const std::int32_t value = std::int32_t(std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
                return float(value) / 8388608.0f;
            };
        else if (bits == 32)
            read = [](const unsigned char* p) { return float(double(std::int32_t(Le32(p))) / 2147483648.0); };
        break;
    case IeeeFloat:
        sound.stored = SampleType::Float;
        if (bits == 32)
            read = [](const unsigned char* p) {
                const std::uint32_t bitsOf = Le32(p);
                float value;
                std::memcpy(&value, &bitsOf, sizeof value);
                // Non-finite values become silence and out-of-range ones are clipped, so every
                // decoded float sample stays in [-1, 1].
                return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
            };
        else if (bits == 64)
            read = [](const unsigned char* p) {
                const std::uint64_t bitsOf = Le32(p) | (std::uint64_t(Le32(p + 4)) << 32);
                double value;
                std::memcpy(&value, &bitsOf, sizeof value);
                return std::isfinite(value) ? float(std::clamp(value, -1.0, 1.0)) : 0.0f;
            };
        break;
    case MuLaw:
        // G.711 codes expand to a 16-bit range, so the sound is recorded as Int16.
        sound.stored = SampleType::Int16;
        if (bits == 8) read = [](const unsigned char* p) { return FromMuLaw(p[0]); };
        break;
    case ALaw:
        sound.stored = SampleType::Int16;
        if (bits == 8) read = [](const unsigned char* p) { return FromALaw(p[0]); };
        break;
    }
    if (!read) Fail("the WAV image has " + std::to_string(bits) + "-bit samples of format " + Hex(format.tag));
    const std::size_t frame = width * std::size_t(format.channels);
    // Some writers pad samples to a larger block; the samples sit at its start.
    const std::size_t step = std::max<std::size_t>(frame, std::size_t(format.blockAlign));
    // Trailing bytes that do not fill a whole step are dropped. Example: 24-bit stereo has a
    // 6-byte frame; blockAlign 8 makes the step 8, and 100 data bytes give 12 frames.
    const std::size_t frames = size / step;
    sound.samples.reserve(frames * std::size_t(format.channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < format.channels; ++c) sound.samples.push_back(read(data + f * step + std::size_t(c) * width));
}

}  // namespace

// Output width of one sample in Render; a value outside the enum falls through to 2.
std::size_t BytesPerSample(SampleType type)
{
    switch (type) {
    case SampleType::UInt8:
        return 1;
    case SampleType::Int16:
        return 2;
    case SampleType::Int32:
    case SampleType::Float:
        return 4;
    }
    return 2;
}

// Checks the 12-byte RIFF header, then walks chunks in order: the latest format chunk applies to
// the first data chunk, which is decoded and returned at once. A chunk whose length runs past the
// end is cut to the bytes present; a cut data chunk still plays what it has, and after any other
// cut chunk the walk stops.
Sound Decode(const char* bytes, std::size_t size)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        Fail("the voice is not a WAV image");
    std::size_t at = 12;
    bool haveFormat = false;
    FormatChunk format;
    while (at + 8 <= size) {
        const std::size_t length = Le32(data + at + 4);
        const std::size_t body = at + 8;
        // size - body cannot underflow, because the loop condition keeps body at most size.
        const std::size_t available = std::min(length, size - body);
        if (std::memcmp(data + at, "fmt ", 4) == 0) {
            format = ReadFormat(data + body, available);
            haveFormat = true;
        } else if (std::memcmp(data + at, "data", 4) == 0) {
            if (!haveFormat) Fail("the WAV data chunk comes before its format chunk");
            Sound sound;
            sound.sampleRate = format.sampleRate;
            sound.channels = format.channels;
            if (format.tag == ImaAdpcm)
                DecodeIma(format, data + body, available, sound);
            else
                DecodeSamples(format, data + body, available, sound);
            if (sound.samples.empty()) Fail("the WAV image holds no samples");
            return sound;
        }
        if (length > size - body) break;
        // Chunk bodies are padded to an even length: a 5-byte chunk starting at 12 puts the next
        // header at 12+8+5+1 = 26.
        at = body + length + (length & 1);
    }
    // Reached when the chunks run out, or a chunk ran past the end, before any data chunk was
    // found.
    Fail(haveFormat ? "the WAV image has no data chunk" : "the WAV image has no format chunk");
}

// The format that reproduces the decoded sound unchanged: its own rate, channel count and stored
// precision.
Format NaturalFormat(const Sound& sound) { return Format{sound.sampleRate, sound.channels, sound.stored}; }

// Produces interleaved samples in native byte order, converting rate by linear interpolation
// between neighbouring input frames and mapping channels per output channel. Returns empty for a
// non-positive rate or channel count, or a sound without frames.
std::vector<char> Render(const Sound& sound, const Format& format)
{
    if (format.sampleRate <= 0 || format.channels <= 0 || sound.Frames() == 0) return {};
    const std::size_t inFrames = sound.Frames();
    const std::size_t inChannels = std::size_t(sound.channels);
    const std::size_t outChannels = std::size_t(format.channels);
    // Input frames per output frame. Example: 100 frames at 8000 Hz rendered at 44100 Hz give a
    // ratio of about 0.1814 and ceil(551.25) = 552 output frames.
    const double ratio = double(sound.sampleRate) / double(format.sampleRate);
    const double frames = std::ceil(double(inFrames) / ratio);
    const std::size_t width = BytesPerSample(format.type);
    // The size is checked in double before any conversion to size_t, so an absurd header cannot
    // overflow the multiplication. The example's 552 stereo Int16 frames are 552*2*2 = 2208 bytes.
    if (frames * double(outChannels * width) > maxRenderedBytes) Fail("the voice is too long to play");
    const auto outFrames = std::size_t(frames);
    std::vector<char> out(outFrames * outChannels * width);

    // Value of one input channel as the output channel `c` sees it.
    auto channelValue = [&](std::size_t frame, std::size_t c) -> double {
        const float* f = sound.samples.data() + frame * inChannels;
        // Equal counts map straight across, mono input is copied to every output, and many-to-mono
        // averages. Any other mix repeats the input channels in turn, so 2 in to 6 out reads
        // channels 0,1,0,1,0,1.
        if (inChannels == outChannels) return f[c];
        if (inChannels == 1) return f[0];
        if (outChannels == 1) {
            double sum = 0;
            for (std::size_t i = 0; i < inChannels; ++i) sum += f[i];
            return sum / double(inChannels);
        }
        return f[c % inChannels];
    };

    char* p = out.data();
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double position = double(i) * ratio;
        // Positions past the last input frame clamp to it: in the example above, output frame 551
        // sits at 99.95, so before and after are both frame 99 and the weight changes nothing.
        const auto before = std::min(std::size_t(position), inFrames - 1);
        const std::size_t after = std::min(before + 1, inFrames - 1);
        const double weight = position - double(before);
        for (std::size_t c = 0; c < outChannels; ++c, p += width) {
            double value = channelValue(before, c);
            if (weight > 0) value += (channelValue(after, c) - value) * weight;
            // Interpolation cannot leave the input range, but the clamp guarantees it before the
            // integer scalings. The conversions still need their own clamps: 1.0*32768 = 32768
            // becomes 32767.
            value = std::clamp(value, -1.0, 1.0);
            switch (format.type) {
            case SampleType::UInt8: {
                // UInt8 is offset by 128: -1.0 gives 0, 0 gives 128, and 1.0 gives 256, which
                // clamps to 255.
                const auto sample = static_cast<unsigned char>(std::clamp(std::lround(value * 128.0) + 128, 0L, 255L));
                std::memcpy(p, &sample, 1);
                break;
            }
            case SampleType::Int16: {
                const auto sample = static_cast<std::int16_t>(std::clamp(std::lround(value * 32768.0), -32768L, 32767L));
                std::memcpy(p, &sample, 2);
                break;
            }
            case SampleType::Int32: {
                const auto sample = static_cast<std::int32_t>(
                    std::clamp(std::llround(value * 2147483648.0), -2147483648LL, 2147483647LL));
                std::memcpy(p, &sample, 4);
                break;
            }
            case SampleType::Float: {
                const auto sample = static_cast<float>(value);
                std::memcpy(p, &sample, 4);
                break;
            }
            }
        }
    }
    return out;
}

}  // namespace UI::Wave
