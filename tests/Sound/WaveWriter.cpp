/*
 * Builds in-memory WAV images of a sine test tone in each Coding, writing every field
 * little-endian byte by byte. ToneWave chooses the format tag and sample width for the coding,
 * FormatBody writes the common format fields, each frame's samples are encoded into a data buffer,
 * and Wave wraps both bodies in RIFF chunks. IMA ADPCM takes its own path through Ima, which
 * extends the format body and writes block-structured data with one ImaEncoder per channel. Every
 * path samples Tone at half amplitude, so a test can compare decoded output against the same
 * formula.
 */
#include "WaveWriter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace SoundTest {
namespace {

// Low byte first: 0x1234 is written as 0x34, 0x12. Only the low 16 bits of value are kept.
void Put16(std::vector<char>& out, unsigned value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}
void Put32(std::vector<char>& out, std::uint32_t value)
{
    // The low half goes first, so the whole 32-bit value ends up little-endian.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::int16_t To16(double value) { return std::int16_t(std::clamp(std::lround(value * 32767.0), -32768L, 32767L)); }

// G.711 encoders after the classic reference code.
unsigned char MuLaw(std::int16_t sample)
{
    // The shift drops the two low bits, so the encoder works on 14 bits. The mask flips every bit
    // of the code for positive input; for negative input it leaves the sign bit clear.
    int pcm = sample >> 2;
    int mask = 0xFF;
    if (pcm < 0) {
        pcm = -pcm;
        mask = 0x7F;
    }
    // The input is clipped so that adding the bias 0x21 stays within the last segment end. For
    // example, silence (0) becomes 33: segment 0, mantissa (33 >> 1) & 0xF = 0, and 0 ^ 0xFF gives
    // code 0xFF.
    pcm = std::min(pcm, 8159) + 0x21;
    static const int ends[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int segment = 0;
    while (segment < 7 && pcm > ends[segment]) ++segment;
    // The segment number goes in bits 4 to 6 and the four mantissa bits come from just below the
    // segment's top bit.
    return static_cast<unsigned char>(((segment << 4) | ((pcm >> (segment + 1)) & 0xF)) ^ mask);
}

unsigned char ALaw(std::int16_t sample)
{
    // This encoder works on 13 bits. Positive input is masked with 0xD5 and negative input with
    // 0x55. Negative values are mirrored with -pcm - 1, so -1 maps to 0 rather than 1.
    int pcm = sample >> 3;
    int mask = 0xD5;
    if (pcm < 0) {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    static const int ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int segment = 0;
    while (segment < 8 && pcm > ends[segment]) ++segment;
    // A value above the last segment end saturates at the top code before the mask is applied.
    if (segment >= 8) return static_cast<unsigned char>(0x7F ^ mask);
    // The first two segments share a step of two; higher segments shift by their own number. For
    // example, pcm 100 lands in segment 2, the mantissa is (100 >> 2) & 0xF = 9, and (0x20 | 9) ^
    // 0xD5 = 0xFC.
    const int mantissa = segment < 2 ? (pcm >> 1) & 0xF : (pcm >> segment) & 0xF;
    return static_cast<unsigned char>(((segment << 4) | mantissa) ^ mask);
}

// Step sizes indexed by ImaEncoder::index. There are 89 entries, which is why the index is clamped
// to 0..88.
constexpr std::array<int, 89> steps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Tracks one channel's ADPCM state across calls. The decoder rebuilds predictor and index from the
// nibbles alone, so the encoder must update them exactly the way a decoder would.
struct ImaEncoder {
    int predictor = 0;
    int index = 60;  // a step large enough to follow the test tone from its first samples

    // Builds the nibble by successive approximation. Bit 3 holds the sign, and bits 2, 1 and 0
    // test the difference against step, step/2 and step/4. change adds up what a decoder will add
    // back, starting from step/8. For example, predictor 0, index 60 (step 2272) and sample 3000
    // give: 3000 >= 2272 sets bit 2 and leaves 728, 728 < 1136, and 728 >= 568 sets bit 0. That
    // yields nibble 5, predictor 284 + 2272 + 568 = 3124, and index 64.
    int Encode(std::int16_t sample)
    {
        int step = steps[std::size_t(index)];
        int difference = sample - predictor;
        int nibble = 0;
        if (difference < 0) {
            nibble = 8;
            difference = -difference;
        }
        int change = step >> 3;
        if (difference >= step) {
            nibble |= 4;
            difference -= step;
            change += step;
        }
        if (difference >= step >> 1) {
            nibble |= 2;
            difference -= step >> 1;
            change += step >> 1;
        }
        if (difference >= step >> 2) {
            nibble |= 1;
            // The difference is not reduced here because nothing reads it after the last bit.
            change += step >> 2;
        }
        predictor = std::clamp(predictor + ((nibble & 8) ? -change : change), -32768, 32767);
        // Small magnitudes shrink the step by one index; larger ones grow it by 2 to 8 indices.
        static const int shift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        index = std::clamp(index + shift[nibble & 7], 0, 88);
        return nibble;
    }
};

// Each block holds 505 frames per channel: one raw header sample plus 504 nibbles. That is 4
// header bytes plus 63 groups of 4 bytes, so each channel takes exactly 256 bytes. The format body
// gains two bytes: the extension size 2 and the frames-per-block count. The data always holds
// whole blocks, so frames is rounded up. For example, 2000 frames make 4 blocks, which is 2020
// frames.
std::vector<char> Ima(int rate, int channels, int frames, std::vector<char>& format)
{
    const int perBlock = 505;  // 256-byte blocks per channel
    const int blockAlign = 256 * channels;
    format = FormatBody(0x11, channels, rate, blockAlign, 4);
    Put16(format, 2);
    Put16(format, perBlock);
    std::vector<char> data;
    std::vector<ImaEncoder> state(static_cast<std::size_t>(channels));
    for (int start = 0; start < frames; start += perBlock) {
        // The tone is sampled at absolute frame positions, so frames past the requested count
        // still continue the same wave.
        auto sample = [&](int frame, int c) { return To16(0.5 * Tone(c, double(start + frame) / rate)); };
        for (int c = 0; c < channels; ++c) {
            // Each block restarts the predictor at its raw first sample. The index carries over
            // from the previous block and is written to the header so a decoder starts with the
            // same step.
            state[std::size_t(c)].predictor = sample(0, c);
            Put16(data, std::uint16_t(sample(0, c)));
            data.push_back(char(state[std::size_t(c)].index));
            data.push_back(0);
        }
        // Within a group, each channel in turn gets 4 bytes covering 8 consecutive frames. The
        // earlier frame goes in the low nibble: group 0 of a channel packs frames 1 to 8.
        for (int group = 0; group < (perBlock - 1) / 8; ++group)
            for (int c = 0; c < channels; ++c)
                for (int b = 0; b < 4; ++b) {
                    const int frame = 1 + group * 8 + b * 2;
                    const int low = state[std::size_t(c)].Encode(sample(frame, c));
                    const int high = state[std::size_t(c)].Encode(sample(frame + 1, c));
                    data.push_back(char(low | (high << 4)));
                }
    }
    return data;
}

}  // namespace

// Channel 0 plays 440 Hz and each further channel is 220 Hz higher, so a swapped or duplicated
// channel shows up as a wrong value.
double Tone(int c, double seconds) { return std::sin(2 * M_PI * (440.0 + 220.0 * c) * seconds); }

// Writes the 16-byte common part of a format chunk. The byte rate is derived as rate * blockAlign.
// Callers append any extension to the returned body.
std::vector<char> FormatBody(std::uint16_t tag, int channels, int rate, int blockAlign, int bits)
{
    std::vector<char> body;
    Put16(body, tag);
    Put16(body, unsigned(channels));
    Put32(body, std::uint32_t(rate));
    Put32(body, std::uint32_t(rate * blockAlign));
    Put16(body, unsigned(blockAlign));
    Put16(body, unsigned(bits));
    return body;
}

std::vector<char> Wave(const std::vector<char>& format, const std::vector<char>& data)
{
    std::vector<char> out{'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after its own field: 4 bytes for "WAVE", 8-byte headers for
    // each of the two chunks, the format body plus a pad byte when its size is odd, and the data.
    // For example, a 16-byte format body and 64 data bytes give 100, in a 108-byte image.
    Put32(out, std::uint32_t(4 + 8 + format.size() + (format.size() & 1) + 8 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, std::uint32_t(format.size()));
    out.insert(out.end(), format.begin(), format.end());
    // Odd-sized format bodies get one zero pad byte. The pad is counted in the RIFF size but not
    // in the chunk's own size field.
    if (format.size() & 1) out.push_back(0);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<char> ToneWave(Coding coding, int rate, int channels, int frames)
{
    std::vector<char> format;
    if (coding == Coding::ImaAdpcm) {
        const auto data = Ima(rate, channels, frames, format);
        return Wave(format, data);
    }
    // Sample width in bits per coding. Any coding not listed (Pcm32, Float32) is 32 bits.
    const int bits = coding == Coding::Pcm8 || coding == Coding::MuLaw || coding == Coding::ALaw ? 8
                     : coding == Coding::Pcm16                                                   ? 16
                     : coding == Coding::Pcm24 || coding == Coding::Extensible24                 ? 24
                     : coding == Coding::Float64                                                 ? 64
                                                                                                 : 32;
    const int blockAlign = bits / 8 * channels;
    // The format tag is chosen from the coding; plain integer PCM falls to the last branch.
    const std::uint16_t tag = coding == Coding::Float32 || coding == Coding::Float64 ? 3
                              : coding == Coding::MuLaw                               ? 7
                              : coding == Coding::ALaw                                ? 6
                              : coding == Coding::Extensible24                        ? 0xFFFE
                                                                                      : 1;
    format = FormatBody(tag, channels, rate, blockAlign, bits);
    if (coding == Coding::Extensible24) {
        // The extension: its size 22, 24 valid bits, then a channel mask chosen by channel count,
        // followed by the 16-byte subtype.
        Put16(format, 22);
        Put16(format, 24);
        Put32(format, channels == 2 ? 3 : 4);
        // KSDATAFORMAT_SUBTYPE_PCM
        const unsigned char guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        format.insert(format.end(), guid, guid + 16);
    }
    std::vector<char> data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double value = 0.5 * Tone(c, double(f) / rate);
            switch (coding) {
            case Coding::Pcm8:
                // 8-bit PCM is unsigned with a midpoint of 128. For example, 0.5 gives
                // lround(63.5) + 128 = 192.
                data.push_back(char(std::clamp(std::lround(value * 127.0) + 128, 0L, 255L)));
                break;
            case Coding::Pcm16:
                Put16(data, std::uint16_t(To16(value)));
                break;
            case Coding::Pcm24:
            case Coding::Extensible24: {
                // Going through int32 keeps two's complement, so the three low bytes carry the
                // sign of negative samples.
                const auto v = std::uint32_t(std::int32_t(std::lround(value * 8388607.0)));
                data.push_back(char(v & 0xFF));
                data.push_back(char((v >> 8) & 0xFF));
                data.push_back(char((v >> 16) & 0xFF));
                break;
            }
            case Coding::Pcm32:
                Put32(data, std::uint32_t(std::int32_t(std::llround(value * 2147483647.0))));
                break;
            case Coding::Float32: {
                const float v = float(value);
                std::uint32_t raw;
                // The float's bits are copied as they are held in memory and written as a
                // little-endian 32-bit word.
                std::memcpy(&raw, &v, 4);
                Put32(data, raw);
                break;
            }
            case Coding::Float64: {
                std::uint64_t raw;
                std::memcpy(&raw, &value, 8);
                // The double's 64 bits are written as two 32-bit words, low word first.
                Put32(data, std::uint32_t(raw));
                Put32(data, std::uint32_t(raw >> 32));
                break;
            }
            case Coding::MuLaw:
                data.push_back(char(MuLaw(To16(value))));
                break;
            case Coding::ALaw:
                data.push_back(char(ALaw(To16(value))));
                break;
            case Coding::ImaAdpcm:
                // Never reached, because ImaAdpcm returns early above; the case is listed so the
                // switch names every enumerator.
                break;
            }
        }
    return Wave(format, data);
}

}  // namespace SoundTest
