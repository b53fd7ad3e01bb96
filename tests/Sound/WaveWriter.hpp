#pragma once
// WAV images of test tones in the codings the machines may store their voices in,
// written by encoders of the tests' own.

#include <cstdint>
#include <vector>

namespace SoundTest {

enum class Coding { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64, MuLaw, ALaw, ImaAdpcm, Extensible24 };

/// The value of channel `c` of a test tone at `seconds`: a different pitch per channel.
double Tone(int c, double seconds);

/// A WAV image of `frames` frames of the test tone.
std::vector<char> ToneWave(Coding coding, int sampleRate, int channels, int frames);

/// A WAV image with the given format chunk body and data chunk body.
std::vector<char> Wave(const std::vector<char>& format, const std::vector<char>& data);

/// A plain format chunk body.
std::vector<char> FormatBody(std::uint16_t tag, int channels, int rate, int blockAlign, int bits);

}  // namespace SoundTest
