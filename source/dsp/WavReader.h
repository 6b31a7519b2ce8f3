#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantle::dsp
{
// The samples of a 16- or 24-bit PCM WAV image: the first channel, and the second
// (or the first again for a mono file). Further channels are ignored.
struct WavData
{
    std::vector<float> left, right;
    int channels = 0;
    int bitsPerSample = 0;
    double sampleRate = 0.0;   // as the format chunk declares it, unchecked
};

// What the chunk walk finds before any sample is read.
struct WavFormat
{
    int channels = 0;
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    std::uint64_t frames = 0;       // whole frames present
    std::uint64_t dataOffset = 0;   // of the first sample
};

// Walks a whole little-endian RIFF/WAVE image held in memory to its data chunk. Fails on
// anything but 16- or 24-bit samples and on a malformed chunk walk. A data chunk declaring
// more bytes than the image holds counts the whole frames that are present. Never reads
// outside [data, data + size).
std::optional<WavFormat> readWavFormat (const std::uint8_t* data, std::size_t size);

// readWavFormat, then the samples; also fails when the data holds more than maxFrames frames.
bool parseWav (const std::uint8_t* data, std::size_t size, WavData& out,
               std::uint64_t maxFrames = UINT64_MAX);
} // namespace vantle::dsp
