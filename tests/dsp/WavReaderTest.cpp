/*
 * Builds WAV images in memory, byte by byte, and checks what the reader accepts, how it scales
 * samples and what it leaves behind on refusal. Small writers append to a byte vector and are
 * stacked into chunks, then a RIFF file, so a test can break one field and keep the rest valid.
 * Samples come from a formula that both the writer and the checks evaluate, so no reference file
 * is needed. Most images go through parseExact, which hands the reader a buffer with no spare
 * bytes behind it.
 */
#include "dsp/WavReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using vantle::dsp::parseWav;
using vantle::dsp::WavData;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Low byte first, as RIFF requires: 0x1234 is stored as 34 12. Bits above the sixteenth are
// dropped.
void put16 (Bytes& b, std::uint32_t v) { b.push_back ((std::uint8_t) v); b.push_back ((std::uint8_t) (v >> 8)); }
void put32 (Bytes& b, std::uint32_t v) { put16 (b, v & 0xffff); put16 (b, v >> 16); }
// Copies exactly four characters without a terminator, so shorter names need their padding space,
// as in "fmt ".
void putId (Bytes& b, const char* id) { b.insert (b.end(), id, id + 4); }

void putChunk (Bytes& b, const char* id, const Bytes& body, bool pad = true)
{
    putId (b, id);
    // The size field leaves out the pad byte, although the pad takes up space: a 3-byte body is
    // declared as 3 and occupies 8 + 3 + 1 = 12 bytes.
    put32 (b, (std::uint32_t) body.size());
    b.insert (b.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1)
        b.push_back (0);
}

// Writes the 16-byte format body whatever the tag. Byte rate and frame size are derived from the
// arguments: stereo 24-bit at 48000 gives 6 bytes per frame and 288000 per second. With the
// largest rate the product wraps, which is well defined for unsigned values.
Bytes fmtBody (int channels, int bits, int tag = 1, std::uint32_t rate = 48000)
{
    Bytes f;
    put16 (f, (std::uint32_t) tag);
    put16 (f, (std::uint32_t) channels);
    put32 (f, rate);
    put32 (f, rate * (std::uint32_t) (channels * bits / 8));
    put16 (f, (std::uint32_t) (channels * bits / 8));
    put16 (f, (std::uint32_t) bits);
    return f;
}

// Frame f, channel c holds a distinct value so channel mapping is visible.
std::int32_t sampleValue (int frame, int channel, int bits)
{
    // The integer step full / 1000 is 32 or 8388, and the factor runs from -1000 to 1000, so
    // values stay within range. At 16 bits, frame 0 holds -32000 in channel 0 and 9 * 32 = 288 in
    // channel 1.
    const std::int32_t full = bits == 24 ? 8388607 : 32767;
    return (std::int32_t) ((frame * 37 + channel * 1009) % 2001 - 1000) * (full / 1000);
}

Bytes dataBody (int channels, int bits, int frames)
{
    Bytes d;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            // The unsigned cast keeps the two's complement bits, of which the low bits / 8 bytes
            // are written. At 24 bits -8388000 is 0xff800260 and goes out as 60 02 80.
            const auto v = (std::uint32_t) sampleValue (f, c, bits);
            for (int k = 0; k < bits / 8; ++k)
                d.push_back ((std::uint8_t) (v >> (8 * k)));
        }
    return d;
}

Bytes riff (const Bytes& chunks)
{
    Bytes b;
    putId (b, "RIFF");
    // The RIFF size counts the "WAVE" id and the chunks but not the 8 bytes before them.
    put32 (b, (std::uint32_t) (chunks.size() + 4));
    putId (b, "WAVE");
    b.insert (b.end(), chunks.begin(), chunks.end());
    return b;
}

Bytes simpleWav (int channels, int bits, int frames, int tag = 1)
{
    Bytes chunks;
    putChunk (chunks, "fmt ", fmtBody (channels, bits, tag));
    putChunk (chunks, "data", dataBody (channels, bits, frames));
    return riff (chunks);
}

// Parses from an allocation of exactly the image's size, so a sanitizer sees any overread.
bool parseExact (const Bytes& b, WavData& out, std::uint64_t maxFrames = UINT64_MAX)
{
    auto copy = std::make_unique<std::uint8_t[]> (b.size());
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (! b.empty())
        std::memcpy (copy.get(), b.data(), b.size());
    return parseWav (copy.get(), b.size(), out, maxFrames);
}

// For refused images frames is 0, as the output must then be empty; channels is compared only for
// accepted ones.
struct WavCase
{
    std::string name;
    Bytes image;
    bool accepted;
    int frames;
    int channels;
};

std::vector<WavCase> wavCases()
{
    std::vector<WavCase> cases;
    cases.push_back ({ "stereo16", simpleWav (2, 16, 100), true, 100, 2 });
    cases.push_back ({ "stereo24", simpleWav (2, 24, 100), true, 100, 2 });
    cases.push_back ({ "mono16", simpleWav (1, 16, 50), true, 50, 1 });
    cases.push_back ({ "quad24", simpleWav (4, 24, 30), true, 30, 4 });
    // The extensible tag is accepted here with just the 16 basic format bytes.
    cases.push_back ({ "extensible24", simpleWav (2, 24, 10, 0xfffe), true, 10, 2 });
    cases.push_back ({ "emptyData", simpleWav (2, 16, 0), true, 0, 2 });
    cases.push_back ({ "eightBit", simpleWav (2, 8, 100), false, 0, 0 });
    cases.push_back ({ "float32", simpleWav (2, 32, 100, 3), false, 0, 0 });
    cases.push_back ({ "int32", simpleWav (2, 32, 100), false, 0, 0 });
    cases.push_back ({ "zeroChannels", simpleWav (0, 16, 10), false, 0, 0 });

    { // odd-sized chunks before and between, each with its pad byte
        Bytes c;
        putChunk (c, "LIST", Bytes { 1, 2, 3 });
        putChunk (c, "fmt ", fmtBody (2, 16));
        putChunk (c, "junk", Bytes { 9, 9, 9, 9, 9 });
        putChunk (c, "data", dataBody (2, 16, 20));
        cases.push_back ({ "oddChunks", riff (c), true, 20, 2 });
    }
    { // data declares more bytes than the file holds: the whole frames present, the partial one dropped
        Bytes c;
        putChunk (c, "fmt ", fmtBody (2, 24));
        putId (c, "data");
        // 6000 bytes are declared but 72 + 3 are present; at 6 bytes per frame that leaves 12
        // whole frames.
        put32 (c, 6 * 1000);
        const auto d = dataBody (2, 24, 12);
        c.insert (c.end(), d.begin(), d.end());
        c.insert (c.end(), { 1, 2, 3 });
        cases.push_back ({ "truncatedData", riff (c), true, 12, 2 });
    }
    { // data chunk before any format
        Bytes c;
        putChunk (c, "data", dataBody (2, 16, 20));
        putChunk (c, "fmt ", fmtBody (2, 16));
        cases.push_back ({ "dataBeforeFmt", riff (c), false, 0, 0 });
    }
    { // no data chunk at all: the walk runs off the end
        Bytes c;
        putChunk (c, "fmt ", fmtBody (2, 16));
        putChunk (c, "LIST", Bytes (40, 0));
        cases.push_back ({ "noData", riff (c), false, 0, 0 });
    }
    { // a chunk size near 4 GiB must not wrap the walk back into the file
        Bytes c;
        putChunk (c, "fmt ", fmtBody (2, 16));
        putId (c, "LIST");
        // In 32 bits this odd size plus its pad byte and the 8-byte header adds up to exactly 0,
        // so a wrapped walk would land on the same chunk again. The valid data chunk behind it
        // must not be reached.
        put32 (c, 0xfffffff7u);
        putChunk (c, "data", dataBody (2, 16, 20));
        cases.push_back ({ "hugeChunk", riff (c), false, 0, 0 });
    }
    { // a format chunk too short to hold its fields
        Bytes c;
        // These 8 bytes hold the tag, the channel count and the rate, but not the frame size or
        // bit depth.
        putChunk (c, "fmt ", Bytes { 1, 0, 2, 0, 0x80, 0xbb, 0, 0 });
        putChunk (c, "data", dataBody (2, 16, 20));
        cases.push_back ({ "shortFmt", riff (c), false, 0, 0 });
    }
    { // the file ends inside the format fields
        Bytes c;
        // The filler brings the image to 64 bytes, more than the 44 of the smallest accepted case,
        // so its length alone does not explain the refusal.
        putChunk (c, "LIST", Bytes (30, 0));
        putId (c, "fmt ");
        put32 (c, 16);
        c.insert (c.end(), { 1, 0, 2, 0, 0x80, 0xbb });
        cases.push_back ({ "fmtPastEnd", riff (c), false, 0, 0 });
    }

    auto bad = simpleWav (2, 16, 20);
    bad[0] = 'X';
    cases.push_back ({ "notRiff", bad, false, 0, 0 });
    bad = simpleWav (2, 16, 20);
    // Offset 8 is the first letter of "WAVE", after the RIFF id and its size.
    bad[8] = 'X';
    cases.push_back ({ "notWave", bad, false, 0, 0 });
    auto tiny = simpleWav (1, 16, 0);
    // A file without samples is 12 + 24 + 8 = 44 bytes, so this cuts the last byte of the data
    // size.
    tiny.resize (43);
    cases.push_back ({ "tooShort", tiny, false, 0, 0 });
    cases.push_back ({ "empty", Bytes {}, false, 0, 0 });
    return cases;
}
} // namespace

TEST (WavReader, AcceptsAndRefusesTheTable)
{
    for (const auto& c : wavCases())
    {
        SCOPED_TRACE (c.name);
        WavData wav;
        // Stops at a wrong verdict, since the sizes below only have meaning once it is right.
        ASSERT_EQ (parseExact (c.image, wav), c.accepted);
        EXPECT_EQ ((int) wav.left.size(), c.frames);
        EXPECT_EQ ((int) wav.right.size(), c.frames);
        if (c.accepted)
            EXPECT_EQ (wav.channels, c.channels);
    }
}

TEST (WavReader, ScalesAndMapsChannels)
{
    for (int bits : { 16, 24 })
        for (int channels : { 1, 2, 4 })
        {
            SCOPED_TRACE (std::to_string (bits) + " bits, " + std::to_string (channels) + " channels");
            WavData wav;
            ASSERT_TRUE (parseExact (simpleWav (channels, bits, 64), wav));
            // Both depths divide by 2^(bits - 1), so the most negative value maps to exactly -1
            // and the largest stays just below 1.
            const double scale = bits == 24 ? 1.0 / 8388608.0 : 1.0 / 32768.0;
            for (int f = 0; f < 64; ++f)
            {
                EXPECT_FLOAT_EQ (wav.left[(size_t) f], (float) (sampleValue (f, 0, bits) * scale));
                // Mono is copied to both sides; with four channels only the first two are used.
                EXPECT_FLOAT_EQ (wav.right[(size_t) f], (float) (sampleValue (f, channels >= 2 ? 1 : 0, bits) * scale));
            }
        }
}

TEST (WavReader, SignExtremes)
{
    Bytes c;
    putChunk (c, "fmt ", fmtBody (2, 24));
    // Two stereo frames, low byte first: 00 00 80 is 0x800000, or -8388608, and 00 00 40 is half
    // of full scale. Exact comparison works because dividing a 24-bit integer by a power of two
    // loses nothing in a float.
    putChunk (c, "data", Bytes { 0x00, 0x00, 0x80, 0xff, 0xff, 0xff,    // -1, -1 LSB
                                 0xff, 0xff, 0x7f, 0x00, 0x00, 0x40 }); // max, 0.5
    WavData wav;
    ASSERT_TRUE (parseExact (riff (c), wav));
    EXPECT_EQ (wav.left[0], -1.0f);
    EXPECT_EQ (wav.right[0], -1.0f / 8388608.0f);
    EXPECT_EQ (wav.left[1], 8388607.0f / 8388608.0f);
    EXPECT_EQ (wav.right[1], 0.5f);

    Bytes c16;
    putChunk (c16, "fmt ", fmtBody (1, 16));
    putChunk (c16, "data", Bytes { 0x00, 0x80, 0x00, 0x40 });
    // Parses into the same object, so the new samples must replace the earlier ones.
    ASSERT_TRUE (parseExact (riff (c16), wav));
    EXPECT_EQ (wav.left[0], -1.0f);
    EXPECT_EQ (wav.left[1], 0.5f);
}

TEST (WavReader, FrameCapRefusesLongerFiles)
{
    const auto image = simpleWav (2, 16, 600);
    WavData wav;
    EXPECT_TRUE (parseExact (image, wav, 600));
    EXPECT_EQ (wav.left.size(), 600u);
    // The cap is inclusive: 600 frames pass at 600 and fail at 599. The refusal must also clear
    // the 600 frames left by the call before.
    EXPECT_FALSE (parseExact (image, wav, 599));
    EXPECT_TRUE (wav.left.empty());
}

// Every prefix and every single-byte corruption of the header stays inside the image
// and never yields more frames than the intact file.
TEST (WavReader, TruncationsAndCorruptionsStayInBounds)
{
    Bytes chunks;
    putChunk (chunks, "LIST", Bytes { 1, 2, 3 });
    putChunk (chunks, "fmt ", fmtBody (2, 24));
    putChunk (chunks, "data", dataBody (2, 24, 40));
    const auto image = riff (chunks);

    // Starts at the empty prefix and ends with the whole image, so the intact file is covered too.
    for (size_t n = 0; n <= image.size(); ++n)
    {
        WavData wav;
        const Bytes prefix (image.begin(), image.begin() + (std::ptrdiff_t) n);
        if (parseExact (prefix, wav))
            EXPECT_LE (wav.left.size(), 40u) << n;
    }

    // The samples start at offset 56, so this bends each header byte and the first 8 sample bytes.
    // A bent format byte may change the frame size, which is why only equal channel lengths are
    // required.
    for (size_t at = 0; at < 64; ++at)
        for (std::uint8_t v : { 0x00, 0x01, 0x7f, 0x80, 0xff })
        {
            auto bent = image;
            bent[at] = v;
            WavData wav;
            if (parseExact (bent, wav))
                EXPECT_EQ (wav.left.size(), wav.right.size());
        }
}

// The format's rate as declared, whatever it is (the loader judges it), and the walk's own
// account of the samples agrees with what is read.
TEST (WavReader, ReportsTheDeclaredRateAndWhereTheSamplesAre)
{
    // Rates of 0 and 0xffffffff must be reported unchanged rather than refused.
    for (std::uint32_t rate : { 44100u, 96000u, 0u, 0xffffffffu })
    {
        SCOPED_TRACE (rate);
        Bytes c;
        putChunk (c, "LIST", Bytes { 1, 2, 3 });
        putChunk (c, "fmt ", fmtBody (2, 24, 1, rate));
        putChunk (c, "data", dataBody (2, 24, 7));
        const auto image = riff (c);

        const auto format = vantle::dsp::readWavFormat (image.data(), image.size());
        ASSERT_TRUE (format.has_value());
        EXPECT_EQ (format->sampleRate, (double) rate);
        EXPECT_EQ (format->frames, 7u);
        // The data chunk comes last and its 42 bytes need no pad, so the samples start 42 bytes
        // before the end: 98 - 42 = 56.
        EXPECT_EQ (format->dataOffset, image.size() - 7 * 6);

        WavData wav;
        ASSERT_TRUE (parseExact (image, wav));
        EXPECT_EQ (wav.sampleRate, (double) rate);
        EXPECT_EQ (wav.left.size(), 7u);
    }
    EXPECT_FALSE (vantle::dsp::readWavFormat (nullptr, 0).has_value());
}
