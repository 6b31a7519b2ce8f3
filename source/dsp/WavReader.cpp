/*
 * Walks the chunks of a WAV image held in memory to find the format and the sample data, then
 * decodes that data into two float channels. readWavFormat does the walk and clamps the frame
 * count to the bytes present. parseWav relies on that clamp, so its sample loop indexes without
 * further bounds checks.
 */
#include "WavReader.h"

#include <cstring>

namespace vantle::dsp
{
namespace
{
std::uint32_t readU32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint16_t readU16 (const std::uint8_t* p) noexcept
{
    return (std::uint16_t) (p[0] | (p[1] << 8));
}

float sampleAt (const std::uint8_t* p, int bits) noexcept
{
    // Dividing by 32768 maps the most negative value to exactly -1 and the largest to just under
    // 1.
    if (bits == 16)
        return (float) (std::int16_t) readU16 (p) * (1.0f / 32768.0f);

    std::int32_t v = (std::int32_t) ((std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16));
    // Bit 23 is the sign of a 24-bit sample and has to be extended by hand: bytes FF FF FF read as
    // 0xFFFFFF, and subtracting 0x1000000 gives -1.
    if ((v & 0x800000) != 0)
        v -= 0x1000000;
    return (float) v * (1.0f / 8388608.0f);
}
} // namespace

std::optional<WavFormat> readWavFormat (const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size <= 43 || std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WAVE", 4) != 0)
        return {};

    // 64-bit offsets: a chunk size near 4 GiB cannot wrap the walk back into the file.
    const std::uint64_t n = size;
    std::uint64_t pos = 12;
    WavFormat format;
    bool haveFormat = false;

    for (;;)
    {
        if (pos + 8 > n)
            return {};

        const auto* chunk = data + pos;
        const std::uint64_t chunkSize = readU32 (chunk + 4);
        const std::uint64_t body = pos + 8;

        if (std::memcmp (chunk, "data", 4) == 0)
        {
            // The format chunk has to come before the data. These checks also keep frameBytes
            // below from being zero.
            if (! haveFormat || format.channels < 1 || (format.bitsPerSample != 16 && format.bitsPerSample != 24))
                return {};

            const std::uint64_t frameBytes = (std::uint64_t) format.channels * (std::uint64_t) (format.bitsPerSample / 8);
            // Cannot wrap, because the check at the top of the loop guarantees body <= n.
            const std::uint64_t available = n - body;
            const std::uint64_t sampleBytes = chunkSize < available ? chunkSize : available;
            format.frames = sampleBytes / frameBytes;
            format.dataOffset = body;
            return format;
        }

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            // A format chunk too short to hold the fields is malformed, not something to read past.
            if (chunkSize < 16 || body + 16 > n)
                return {};

            format.channels = readU16 (data + body + 2);
            format.sampleRate = (double) readU32 (data + body + 4);
            format.bitsPerSample = readU16 (data + body + 14);
            haveFormat = true;
        }

        // An odd chunk is followed by a pad byte its size does not count: a 5-byte body is stepped
        // over as 6.
        pos = body + chunkSize + (chunkSize & 1);
    }
}

bool parseWav (const std::uint8_t* data, std::size_t size, WavData& out, std::uint64_t maxFrames)
{
    out = {};

    const auto format = readWavFormat (data, size);
    // The limit is tested before the resizes, so a large image is refused without allocating for
    // it. Zero frames still succeed, with empty channels.
    if (! format.has_value() || format->frames > maxFrames)
        return false;

    const int channels = format->channels, bits = format->bitsPerSample, step = bits / 8;
    const std::uint64_t frameBytes = (std::uint64_t) channels * (std::uint64_t) step;
    out.channels = channels;
    out.bitsPerSample = bits;
    out.sampleRate = format->sampleRate;
    out.left.resize ((std::size_t) format->frames);
    out.right.resize ((std::size_t) format->frames);

    for (std::uint64_t f = 0; f < format->frames; ++f)
    {
        const auto* frame = data + format->dataOffset + f * frameBytes;
        const float l = sampleAt (frame, bits);
        out.left[(std::size_t) f] = l;
        out.right[(std::size_t) f] = channels >= 2 ? sampleAt (frame + step, bits) : l;
    }
    return true;
}
} // namespace vantle::dsp
