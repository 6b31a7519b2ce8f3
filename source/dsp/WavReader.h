#pragma once

#include <cstddef>
#include <cstdint>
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
};

// Parses a whole little-endian RIFF/WAVE image held in memory. Fails on anything but
// 16- or 24-bit samples, on a malformed chunk walk and when the data holds more than
// maxFrames frames. A data chunk declaring more bytes than the image holds gives the
// whole frames that are present. Never reads outside [data, data + size).
bool parseWav (const std::uint8_t* data, std::size_t size, WavData& out,
               std::uint64_t maxFrames = UINT64_MAX);
} // namespace vantle::dsp
