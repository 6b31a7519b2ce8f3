#include "support/TempFolder.h"
#include "dsp/ConvolutionEngine.h"
#include "resources/IrNames.h"
#include "platform/MakerFolder.h"

#include "BinaryData.h"
#include "KestruneIRs.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <chrono>
#include <complex>
#include <iostream>
#include <numbers>
#include <cstring>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Low byte first, as WAV fields are little-endian; bits above the sixteenth are dropped. put32
// builds on it low half first, so 48000 (0xBB80) comes out as 80 BB 00 00.
void put16 (Bytes& b, std::uint32_t v) { b.push_back ((std::uint8_t) v); b.push_back ((std::uint8_t) (v >> 8)); }
void put32 (Bytes& b, std::uint32_t v) { put16 (b, v & 0xffff); put16 (b, v >> 16); }

// A 16-bit WAV whose channels hold single impulses at the given frames (-1: silent).
Bytes impulseWav (int channels, int bits, int frames, std::vector<int> impulseAt, std::uint32_t rate = 48000)
{
    Bytes d;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const bool hit = c < (int) impulseAt.size() && impulseAt[(size_t) c] == f;
            const std::uint32_t v = hit ? (bits == 24 ? 0x400000u : 0x4000u) : 0u;
            for (int k = 0; k < bits / 8; ++k)
                d.push_back ((std::uint8_t) (v >> (8 * k)));
        }

    Bytes b;
    b.insert (b.end(), { 'R', 'I', 'F', 'F' });
    put32 (b, (std::uint32_t) (36 + d.size()));
    b.insert (b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (b, 16);
    put16 (b, bits == 32 ? 3 : 1);
    put16 (b, (std::uint32_t) channels);
    put32 (b, rate);
    put32 (b, (std::uint32_t) (rate * (std::uint32_t) (channels * bits / 8)));
    put16 (b, (std::uint32_t) (channels * bits / 8));
    put16 (b, (std::uint32_t) bits);
    b.insert (b.end(), { 'd', 'a', 't', 'a' });
    put32 (b, (std::uint32_t) d.size());
    b.insert (b.end(), d.begin(), d.end());
    return b;
}

// A stereo 24-bit WAV of the given sample values (2^23 is full scale).
Bytes responseWav (const std::vector<std::int32_t>& left, const std::vector<std::int32_t>& right, std::uint32_t rate = 48000)
{
    Bytes d;
    for (size_t f = 0; f < left.size(); ++f)
        for (auto v : { left[f], right[f] })
            for (int k = 0; k < 3; ++k)
                d.push_back ((std::uint8_t) ((std::uint32_t) v >> (8 * k)));

    Bytes b;
    b.insert (b.end(), { 'R', 'I', 'F', 'F' });
    put32 (b, (std::uint32_t) (36 + d.size()));
    b.insert (b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (b, 16);
    put16 (b, 1);
    put16 (b, 2);
    put32 (b, rate);
    put32 (b, rate * 6);
    put16 (b, 6);
    put16 (b, 24);
    b.insert (b.end(), { 'd', 'a', 't', 'a' });
    put32 (b, (std::uint32_t) d.size());
    b.insert (b.end(), d.begin(), d.end());
    return b;
}

// Decaying noise, as a room's response.
std::vector<std::int32_t> decayingNoise (int length, std::uint32_t seed)
{
    std::vector<std::int32_t> v ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        // A linear congruential step that relies on unsigned wrap-around, so a seed gives the same
        // noise on each run and platform. The top 24 bits are used and mapped to the range from -1
        // up to just below 1.
        seed = seed * 1664525u + 1013904223u;
        const double white = (double) (seed >> 8) / 8388608.0 - 1.0;
        // Peaks stay within 0.9 of 24-bit full scale so nothing clips, and the envelope falls from
        // 1 to about e^-3, or 0.05, at the end. The late partitions therefore still carry enough
        // signal for an error in them to be measured.
        v[(size_t) i] = (std::int32_t) std::lround (white * 0.9 * 8388607.0 * std::exp (-3.0 * i / length));
    }
    return v;
}

// A failed ASSERT_TRUE returns from this helper and marks the test as failed, but the calling test
// carries on. It has to return void for that macro to compile.
void writeFile (const juce::File& f, const Bytes& b)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithData (b.data(), b.size()));
}

// Points HOME at a fresh folder and clears XDG_DATA_HOME, restoring both afterwards.
class TempHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables are saved before the assertion below. GoogleTest runs TearDown even after
        // a fatal failure in SetUp, and it would unset HOME if the old value had not been recorded
        // by then.
        if (const char* h = std::getenv ("HOME")) savedHome = h;
        if (const char* x = std::getenv ("XDG_DATA_HOME")) savedXdg = x;
        home = testing_support::uniqueTempFolder ("kestrune-home");
        ASSERT_TRUE (home.isDirectory());
        // The environment belongs to the whole process, so tests that use this fixture cannot
        // share a process with others running at the same time.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_DATA_HOME");
    }

    void TearDown() override
    {
        home.deleteRecursively();
        if (savedHome) setenv ("HOME", savedHome->c_str(), 1); else unsetenv ("HOME");
        if (savedXdg) setenv ("XDG_DATA_HOME", savedXdg->c_str(), 1); else unsetenv ("XDG_DATA_HOME");
    }

    juce::File irFolder() const { return home.getChildFile (".local/share/vantle.music/impulse responses"); }

    juce::File home;
    // An empty optional means the variable was not set at all, so TearDown unsets it again instead
    // of leaving an empty string behind.
    std::optional<std::string> savedHome, savedXdg;
};

// Runs silent blocks until the engine plays a response of the given length, then clears the
// crossfade and history so what follows hears that response alone. Loads finish on the calling
// thread; the deadline is only there to fail rather than hang.
bool waitForIrSize (ConvolutionEngine& e, int size)
{
    // The two buffers are reused from block to block without clearing; input and output stay
    // silent unless an earlier response is still ringing, and that does not matter before the
    // reset.
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    // Playing blocks matters here, because the reported size is polled between them. If the new
    // response has the same length as the old one, this loop ends at once and the fixed run of
    // blocks below does the waiting: 160 * 64 = 10240 samples, about 213 ms at 48 kHz.
    while (e.getCurrentIRSize() != size && std::chrono::steady_clock::now() < deadline)
    {
        e.processBlock (l.data(), r.data(), 64, 10.0f, 10.0f, true);
        if (e.getCurrentIRSize() != size)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // A response of the same length may still be on its way: play past a crossfade to it.
    for (int i = 0; i < 160; ++i)
        e.processBlock (l.data(), r.data(), 64, 10.0f, 10.0f, true);
    // The size is read again because a response still on its way may have replaced the matching
    // one during those extra blocks. On this path the engine is not reset.
    if (e.getCurrentIRSize() != size)
        return false;
    // Without this, the tail of what played before would leak into the next measurement.
    e.reset();
    return true;
}

struct Response
{
    std::vector<float> left, right;
};

// The slot's fully wet output for a unit impulse on both channels.
Response impulseResponseOf (ConvolutionEngine& e, int length)
{
    // The engine works in place, so the buffers that start as the impulse end up holding the
    // response. Mix and width at 10 leave no dry signal and the full stereo image. The last call
    // may be short: a length of 600 is nine blocks of 64 and one of 24. The engine's history must
    // be clear beforehand, as waitForIrSize leaves it.
    Response out { std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f) };
    out.left[0] = out.right[0] = 1.0f;
    for (int offset = 0; offset < length; offset += 64)
        e.processBlock (out.left.data() + offset, out.right.data() + offset, std::min (64, length - offset), 10.0f, 10.0f, true);
    return out;
}

// Compares magnitudes, so a negative peak counts too. The first of equal peaks wins, and an
// entirely silent vector gives 0.
int peakIndex (const std::vector<float>& v)
{
    return (int) std::distance (v.begin(), std::max_element (v.begin(), v.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
}

// An index of -1 marks an entry that comes from a file, while built-in entries carry their index
// and an empty file.
ConvolutionEngine::IrEntry userEntry (const juce::File& f) { return { f.getFileNameWithoutExtension(), -1, f }; }
ConvolutionEngine::IrEntry builtIn (int i) { return { kIrOrder[(size_t) i], i, {} }; }
} // namespace

//==============================================================================
TEST (EmbeddedResources, EveryBuiltInDecodesWithinTheLengthRange)
{
    juce::FlacAudioFormat flac;
    for (int i = 0; i < kNumBuiltInIRs; ++i)
    {
        SCOPED_TRACE (i);
        const auto name = juce::String::formatted ("ir%02d_flac", i);
        int size = 0;
        const auto* data = KestruneIRs::getNamedResource (name.toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        // The size has to be known to exceed four bytes before the memcmp below reads that many.
        ASSERT_GT (size, 4);
        EXPECT_EQ (std::memcmp (data, "fLaC", 4), 0);
        EXPECT_STREQ (KestruneIRs::namedResourceList[i], name.toRawUTF8());

        // The stream reads the embedded bytes in place, without a copy, which works because they
        // stay in memory as long as the program. The reader takes over the stream, and the last
        // argument deletes it if opening fails.
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        EXPECT_GE (reader->lengthInSamples, kIrMinLength);
        EXPECT_LE (reader->lengthInSamples, kIrMaxLength);

        juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true));
        // Normalised near full scale, and both sides carry sound.
        EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.8f);
        // The call above takes the peak over both channels at once and would pass with one side
        // silent, so the sides are checked separately here.
        EXPECT_GT (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.05f);
        EXPECT_GT (buffer.getMagnitude (1, 0, buffer.getNumSamples()), 0.05f);
    }
}

TEST (EmbeddedResources, LookupsByName)
{
    int size = -1;
    // Near misses: the number after the last response, wrong case, an empty name, a dot where the
    // underscore belongs and a name from the other resource set. The size starts at -1 so that the
    // 0 expected afterwards must have been written by the lookup.
    for (const char* bad : { "ir67_flac", "IR00_FLAC", "Ir05_flac", "", "ir00.flac", "VantleSans_ttf" })
    {
        SCOPED_TRACE (bad);
        size = -1;
        EXPECT_EQ (KestruneIRs::getNamedResource (bad, size), nullptr);
        EXPECT_EQ (size, 0);
    }
    size = -1;
    EXPECT_EQ (KestruneIRs::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_NE (KestruneIRs::getNamedResource ("ir66_flac", size), nullptr);
    EXPECT_EQ (size, KestruneIRs::ir66_flacSize);
    EXPECT_STREQ (KestruneIRs::getNamedResourceOriginalFilename ("ir05_flac"), "ir05.flac");
    EXPECT_EQ (KestruneIRs::getNamedResourceOriginalFilename ("ir99_flac"), nullptr);
    EXPECT_EQ (KestruneIRs::namedResourceListSize, kNumBuiltInIRs);
}

TEST (EmbeddedResources, FontsAreTrueTypeFaces)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 2);
    EXPECT_STREQ (BinaryData::namedResourceList[0], "VantleSans_ttf");
    EXPECT_STREQ (BinaryData::namedResourceList[1], "VantleSerifItalic_ttf");

    const struct { const char* data; int size; const char* family; } fonts[] {
        { BinaryData::VantleSans_ttf, BinaryData::VantleSans_ttfSize, "Inter" },
        { BinaryData::VantleSerifItalic_ttf, BinaryData::VantleSerifItalic_ttfSize, "Instrument Serif" },
    };
    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.family);
        ASSERT_GT (f.size, 1000);
        // Compared with memcmp because the marker contains zero bytes, at which a string
        // comparison would stop. The size check above ensures the four bytes exist.
        EXPECT_EQ (std::memcmp (f.data, "\x00\x01\x00\x00", 4), 0);
        auto face = juce::Typeface::createSystemTypefaceFor (f.data, (size_t) f.size);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), juce::String (f.family));
    }
}

// The impulse responses do what their names say, as far as envelopes show it.
TEST (EmbeddedResources, ShapesFollowTheNames)
{
    juce::FlacAudioFormat flac;
    auto load = [&] (int i)
    {
        int size = 0;
        const auto* data = KestruneIRs::getNamedResource (juce::String::formatted ("ir%02d_flac", i).toRawUTF8(), size);
        // Opening and reading are not checked here because the decoding test above covers them for
        // the same indices.
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    };
    // Energy of both channels within [from, to) seconds.
    auto energy = [] (const juce::AudioBuffer<float>& b, double from, double to)
    {
        // Times become sample positions at 48 kHz, clamped to the buffer. An end of 100 seconds
        // therefore means up to the end of the response, and a range that begins past the end is
        // empty and has zero energy.
        const int a = std::clamp ((int) (from * 48000), 0, b.getNumSamples());
        const int z = std::clamp ((int) (to * 48000), a, b.getNumSamples());
        double e = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = a; i < z; ++i)
                e += (double) b.getSample (c, i) * b.getSample (c, i);
        return e;
    };

    for (int i = 0; i < kNumBuiltInIRs; ++i)
    {
        const juce::String name (kIrOrder[(size_t) i]);
        SCOPED_TRACE (name);
        const auto b = load (i);
        const double total = energy (b, 0, 100);

        // Stereo-decorrelated: the sides are not copies of each other.
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (int k = 0; k < b.getNumSamples(); ++k)
        {
            lr += (double) b.getSample (0, k) * b.getSample (1, k);
            ll += (double) b.getSample (0, k) * b.getSample (0, k);
            rr += (double) b.getSample (1, k) * b.getSample (1, k);
        }
        // Normalised correlation: 1 for identical sides, -1 for an inverted copy, near 0 for
        // unrelated ones. The absolute value catches the inverted case. If a side were silent the
        // division would give NaN, and that comparison fails too.
        EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.9);

        double secs = 0.0;
        // The stated time is read from the name: in "Small Bright 0.1sec" the last token gives
        // 0.1. A token in msec also ends with sec, so it passes the first test and is then divided
        // by 1000. A name without a time leaves secs at 0.
        for (const auto& token : juce::StringArray::fromTokens (name, " ", {}))
            if (token.endsWith ("sec"))
                secs = token.getDoubleValue() / (token.endsWith ("msec") ? 1000.0 : 1.0);

        if (name.startsWith ("Reverse ") && ! name.contains ("Regen"))
        {
            // A swell that peaks just before the stated time, then nothing.
            EXPECT_GT (energy (b, 0.75 * secs, secs), 4.0 * energy (b, 0.0, 0.25 * secs));
            // The extra 10 ms allows for the end of the swell. 1.0e-4 of the energy is 40 dB below
            // the total.
            EXPECT_LT (energy (b, secs + 0.01, 100), 1.0e-4 * total);
        }
        else if (name.startsWith ("Fast Gate") || name.startsWith ("Slow Gate"))
        {
            // How long the sound may go on after the gate closes. For a stated 0.2 s, a slow gate
            // gets another 0.1 s and must be silent from 0.305 s, while a fast one gets 4 ms and
            // must be silent from 0.209 s.
            const double release = name.startsWith ("Slow") ? 0.5 * secs : 0.004;
            EXPECT_GT (energy (b, 0.0, secs), 0.8 * total);
            EXPECT_LT (energy (b, secs + release + 0.005, 100), 1.0e-4 * total);
        }
        else if (name.contains ("Small") || name.contains ("Medium") || name.contains ("Large"))
        {
            // Reverberation: most energy early, and the tail still audible near the stated time.
            const double at = std::max (secs, 0.1);
            // With at equal to 2 s, the first 0.7 s must hold more energy than the rest, the
            // stretch from 1.2 to 1.6 s must stay above a millionth of the total (-60 dB), and
            // less than 1 % may follow 2.2 s. The floor of 0.1 s keeps these windows from
            // shrinking to nothing when the name gives no time.
            EXPECT_GT (energy (b, 0.0, 0.35 * at), energy (b, 0.35 * at, 100));
            EXPECT_GT (energy (b, 0.6 * at, 0.8 * at), 1.0e-6 * total);
            EXPECT_LT (energy (b, 1.1 * at, 100), 0.01 * total);
        }
        else if (name.startsWith ("Bloom"))
        {
            EXPECT_GT (energy (b, 0.5, 1.0), energy (b, 0.0, 0.1) * 2.0); // it swells in
            EXPECT_LT (energy (b, secs - 0.5, 100), 0.01 * total);
        }
    }
}

// The decay knob at its lowest keeps the first 5 %: every response must sound there, well above
// the 16-bit floor (a late first tap would leave the slot dry).
TEST (EmbeddedResources, EverySoundsWithinItsFirstTwentieth)
{
    juce::FlacAudioFormat flac;
    for (int i = 0; i < kNumBuiltInIRs; ++i)
    {
        SCOPED_TRACE (kIrOrder[(size_t) i]);
        int size = 0;
        const auto* data = KestruneIRs::getNamedResource (juce::String::formatted ("ir%02d_flac", i).toRawUTF8(), size);
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);

        // The same share that the lowest decay setting keeps: 0.05 * 22363 gives 1118 samples for
        // the shortest response. The louder side of that part is then compared with the peak of
        // the whole.
        const int first = (int) (0.05 * b.getNumSamples());
        const float peakFirst = std::max (b.getMagnitude (0, 0, first), b.getMagnitude (1, 0, first));
        const float peakAll = b.getMagnitude (0, b.getNumSamples());
        // 40 dB below the response's peak is still 50 dB above a 16-bit step.
        EXPECT_GT (peakFirst, 0.01f * peakAll);
    }
}

//==============================================================================
TEST_F (TempHome, MakerFolderFollowsXdgDataHome)
{
    // With XDG_DATA_HOME unset by the fixture, the folder falls back to .local/share under HOME.
    // The user's responses live in a subfolder of it.
    EXPECT_EQ (vantle::makerFolder(), home.getChildFile (".local/share/vantle.music"));
    EXPECT_EQ (ConvolutionEngine::userFolder(), irFolder());

    const auto xdg = home.getChildFile ("data");
    setenv ("XDG_DATA_HOME", xdg.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (vantle::makerFolder(), xdg.getChildFile ("vantle.music"));

    setenv ("XDG_DATA_HOME", "relative/data", 1); // invalid by the base-directory rules
    EXPECT_EQ (vantle::makerFolder(), home.getChildFile (".local/share/vantle.music"));
}

TEST_F (TempHome, CatalogueListsBuiltInsThenUserFiles)
{
    auto list = ConvolutionEngine::listIRs();
    ASSERT_EQ ((int) list.size(), kNumBuiltInIRs);
    for (int i = 0; i < kNumBuiltInIRs; ++i)
    {
        EXPECT_EQ (list[(size_t) i].name, juce::String (kIrOrder[(size_t) i]));
        EXPECT_EQ (list[(size_t) i].index, i);
        EXPECT_EQ (list[(size_t) i].file, juce::File());
    }

    // Of the six files written, three are expected in the list. "SMALL BRIGHT 0.1SEC" equals a
    // built-in name except for case and is left out, tide.wav is left out as well, and sub/c.wav
    // shows that subfolders are not searched.
    const auto wav = impulseWav (2, 16, 100, { 0, 0 });
    for (const char* f : { "b.wav", "Tide 2.wav", "A.wav", "tide.wav", "SMALL BRIGHT 0.1SEC.wav", "sub/c.wav" })
        writeFile (irFolder().getChildFile (f), wav);
    // A file with another extension and a folder whose name ends in .wav must both be ignored.
    ASSERT_TRUE (irFolder().getChildFile ("notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (irFolder().getChildFile ("folder.wav").createDirectory());

    list = ConvolutionEngine::listIRs();
    ASSERT_EQ ((int) list.size(), kNumBuiltInIRs + 3);
    const char* expected[] { "A", "Tide 2", "b" }; // full-path order, case-sensitive here
    for (int k = 0; k < 3; ++k)
    {
        // User entries start right after the built-ins. Capitals sort before small letters, so
        // "Tide 2" precedes "b".
        const auto& e = list[(size_t) kNumBuiltInIRs + (size_t) k];
        EXPECT_EQ (e.name, juce::String (expected[k]));
        EXPECT_EQ (e.index, -1);
        EXPECT_EQ (e.file, irFolder().getChildFile (juce::String (expected[k]) + ".wav"));
    }
}

//==============================================================================
class ConvolutionEngineTest : public TempHome
{
protected:
    void prepare (double rate = 48000.0) { engine.prepare (rate, 512); }

    juce::File userFile (const char* name, const Bytes& wav)
    {
        auto f = irFolder().getChildFile (name);
        writeFile (f, wav);
        return f;
    }

    // As a fixture member it is built before SetUp redirects HOME and destroyed after TearDown has
    // removed the folder, so it outlives the files it loaded.
    ConvolutionEngine engine;
};

TEST_F (ConvolutionEngineTest, WithoutResponsePassesBandThroughExactly)
{
    // The sides carry different noise so that a swap or a mono sum would show up.
    const auto noise = testing_support::noise (1000, 0.8f, 7);
    const auto other = testing_support::noise (1000, 0.8f, 9);

    auto check = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        auto l = noise, r = other;
        // The mix is at 5 on purpose. If a missing response were blended as silence, the dry
        // signal would come out at half level, so exact equality proves that the blend is skipped.
        engine.processBlock (l.data(), r.data(), 1000, 5.0f, 3.0f);
        EXPECT_EQ (l, noise);
        EXPECT_EQ (r, other);
    };

    check ("before prepare");
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        prepare (rate);
        check (juce::String (rate).toRawUTF8());
    }
    engine.loadIR ({ "No Such Response", 67, {} }, 67, 48000.0, 10.0f, false); // no such resource
    check ("after a failed load");
}

TEST_F (ConvolutionEngineTest, FirstResponseFadesInFromTheDrySignal)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // A new engine for each rate, because the subject is the very first response, with no
        // earlier one to fade from.
        ConvolutionEngine e;
        e.prepare (rate, 512);
        e.loadIR (builtIn (3), 3, rate, 10.0f, false);
        auto l = testing_support::sine (300.0f, (float) rate, 64, 0.5f);
        auto r = l;
        const auto dry = l;
        // Mix is fully wet, so an abrupt switch would replace the sine from the first sample. The
        // first eight samples must still lie within 0.002 of the dry input.
        e.processBlock (l.data(), r.data(), 64, 10.0f, 10.0f);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (l[(size_t) i], dry[(size_t) i], 2.0e-3f) << i;
    }
}

TEST_F (ConvolutionEngineTest, LoadBeforePrepareWaitsForIt)
{
    // Before prepare, a load is just remembered: the loaded fields and the size keep their initial
    // values until prepare carries out the latest request.
    engine.loadIR (builtIn (1), 1, 48000.0, 10.0f, false);
    engine.loadIR (builtIn (0), 0, 48000.0, 10.0f, false);   // the last request counts
    EXPECT_EQ (engine.loadedIndex, -1);
    EXPECT_TRUE (engine.loadedKey.isEmpty());
    EXPECT_FALSE (engine.hasImpulseResponse());
    EXPECT_EQ (engine.getCurrentIRSize(), 0);

    prepare();
    EXPECT_EQ (engine.loadedIndex, 0);
    EXPECT_TRUE (engine.hasImpulseResponse());
    EXPECT_EQ (engine.getCurrentIRSize(), kIrMinLength);   // in place when prepare returns
}

// Releasing frees the JUCE convolutions and their loader; preparing again plays the same response.
TEST_F (ConvolutionEngineTest, ReleaseFreesAndPrepareBringsTheResponseBack)
{
    prepare();
    engine.loadIR (builtIn (3), 3, 48000.0, 10.0f, true);
    ASSERT_TRUE (waitForIrSize (engine, 86040));
    // Kept as the reference for comparing the response after release and prepare. 40000 samples
    // cover a little under half of the 86040.
    const auto before = impulseResponseOf (engine, 40000);

    engine.release();
    EXPECT_FALSE (engine.isPrepared());
    EXPECT_FALSE (engine.hasImpulseResponse());
    EXPECT_FALSE (engine.hasWorker());
    EXPECT_EQ (engine.currentResponseBytes(), 0u);
    EXPECT_EQ (engine.getCurrentIRSize(), 0);
    const auto noise = testing_support::noise (200, 0.5f, 3);
    auto l = noise, r = noise;
    // A released engine passes audio through unchanged, as one without a response does.
    engine.processBlock (l.data(), r.data(), 200, 5.0f, 5.0f);
    EXPECT_EQ (l, noise);
    engine.reset();
    engine.release();   // twice is harmless

    prepare();
    EXPECT_TRUE (engine.isPrepared());
    EXPECT_EQ (engine.loadedIndex, 3);
    EXPECT_TRUE (engine.loadedReverse);
    ASSERT_EQ (engine.getCurrentIRSize(), 86040);
    // Clears any crossfade and history, so this measurement starts from the same state as the
    // first one, which followed the reset in waitForIrSize.
    engine.reset();
    const auto after = impulseResponseOf (engine, 40000);
    // The same response, summed in another order (its blocks may end at other moments).
    for (size_t i = 0; i < after.left.size(); ++i)
    {
        ASSERT_NEAR (after.left[i], before.left[i], 1.0e-6f) << i;
        ASSERT_NEAR (after.right[i], before.right[i], 1.0e-6f) << i;
    }

    // A request made while released replaces the remembered response.
    engine.release();
    engine.loadIR (builtIn (0), 0, 48000.0, 10.0f, false);
    // Built-in responses are stored at 48 kHz and converted to the processing rate, so at 96 kHz
    // the shortest takes 2 * 22363 = 44726 samples. User files are treated differently, as a later
    // test shows.
    prepare (96000.0);
    EXPECT_EQ (engine.loadedIndex, 0);
    EXPECT_EQ (engine.getCurrentIRSize(), 2 * kIrMinLength);
}

TEST_F (ConvolutionEngineTest, DecayKeepsAShareOfTheResponse)
{
    prepare();
    const int full = 22363; // "Small Bright 0.1sec", the shortest built-in
    // The share is a tenth of the knob, held between 0.05 and 1, and the result is cut to a whole
    // number. A knob of 7.3 gives 0.73 * 22363 = 16324.99, hence 16324; 0 gives 1118; 12 counts as
    // 10. Note that loadedDecay keeps the value as requested, 12 included.
    const struct { float decay; int size; } cases[] { { 10.0f, full }, { 5.0f, full / 2 }, { 0.0f, 1118 }, { 12.0f, full }, { 7.3f, 16324 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decay);
        engine.loadIR (builtIn (0), 0, 48000.0, c.decay, false);
        ASSERT_TRUE (waitForIrSize (engine, c.size)) << engine.getCurrentIRSize();
        EXPECT_EQ (engine.loadedKey, "built in 0");
        EXPECT_EQ (engine.loadedIndex, 0);
        EXPECT_EQ (engine.loadedDecay, c.decay);
    }

    // A very short file is padded to 64 samples.
    engine.loadIR (userEntry (userFile ("short.wav", impulseWav (1, 16, 100, { 3 }))), -1, 48000.0, 0.0f, false);
    EXPECT_TRUE (waitForIrSize (engine, 64));
}

TEST_F (ConvolutionEngineTest, ReverseAndChannelsReachTheOutput)
{
    prepare();
    // Each side has its impulse at a different frame, so swapped or summed channels would move a
    // peak.
    const auto f = userFile ("stereo.wav", impulseWav (2, 24, 1000, { 10, 30 }));

    engine.loadIR (userEntry (f), -1, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (engine, 1000));
    auto out = impulseResponseOf (engine, 1024);
    EXPECT_EQ (peakIndex (out.left), 10); // no added latency
    EXPECT_EQ (peakIndex (out.right), 30);
    EXPECT_NEAR (out.left[10], 0.125f, 1.0e-3f); // normalised response

    // The response is shortened first and reversed afterwards. Of the 500 frames kept, frame 10
    // lands at 499 - 10 = 489 and frame 30 at 469. Reversing the full 1000 first would put the
    // impulses at 989 and 969, outside the part that is kept.
    engine.loadIR (userEntry (f), -1, 48000.0, 5.0f, true);
    ASSERT_TRUE (waitForIrSize (engine, 500));
    out = impulseResponseOf (engine, 1024);
    EXPECT_EQ (peakIndex (out.left), 489);
    EXPECT_EQ (peakIndex (out.right), 469);
    EXPECT_TRUE (engine.loadedReverse);

    // A mono file gives both sides the same response.
    engine.loadIR (userEntry (userFile ("mono.wav", impulseWav (1, 16, 800, { 40 }))), -1, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (engine, 800));
    out = impulseResponseOf (engine, 1024);
    EXPECT_EQ (peakIndex (out.left), 40);
    EXPECT_EQ (peakIndex (out.right), 40);
}

// A train of taps, its first well after the start and its last well before the end: the
// band-limited taps ring on both sides. Amplitudes fall so that the spectrum has no deep notch.
struct TapTrain
{
    static constexpr int frames = 9000;
    static constexpr std::array<int, 4> at { 1000, 3000, 5000, 7000 };
    static constexpr std::array<double, 4> amplitude { 0.5, 0.2, -0.125, 0.05 };

    static Bytes wav (std::uint32_t rate)
    {
        std::vector<std::int32_t> v ((size_t) frames, 0);
        for (size_t i = 0; i < at.size(); ++i)
            v[(size_t) at[i]] = (std::int32_t) std::lround (amplitude[i] * 8388608.0);
        return responseWav (v, v, rate);
    }

    // Normalisation at the file's rate: the energy to 0.125 squared.
    static double gain()
    {
        double energy = 0.0;
        for (double a : amplitude)
            energy += a * a;
        return 0.125 / std::sqrt (energy);
    }

    // The normalised response's spectrum at f hertz.
    static double magnitude (double f, double fileRate)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < at.size(); ++i)
            sum += amplitude[i] * std::polar (1.0, -2.0 * std::numbers::pi * f * at[i] / fileRate);
        return gain() * std::abs (sum);
    }
};

struct RateFigures
{
    double tapError = 0.0;       // largest distance of a tap's peak from its time, in samples
    double spectrumError = 0.0;  // largest deviation below 20 kHz, in dB
};

// The engine's response to the train, as played at the processing rate.
RateFigures measureTrain (ConvolutionEngine& e, double fileRate, double rate)
{
    RateFigures figures;
    const auto length = (int) std::lround (TapTrain::frames * rate / fileRate);
    EXPECT_TRUE (waitForIrSize (e, length)) << e.getCurrentIRSize();
    const auto out = impulseResponseOf (e, length);
    EXPECT_EQ (out.left, out.right);

    // Each tap's peak, looked for over the whole stretch between its neighbours' halfway points.
    const double half = 1000.0 * rate / fileRate;
    for (int tap : TapTrain::at)
    {
        const double expected = tap * rate / fileRate;
        const auto from = out.left.begin() + (std::ptrdiff_t) (expected - half);
        const auto to = out.left.begin() + (std::ptrdiff_t) (expected + half);
        const auto peak = std::max_element (from, to, [] (float a, float b) { return std::abs (a) < std::abs (b); });
        figures.tapError = std::max (figures.tapError, std::abs ((double) std::distance (out.left.begin(), peak) - expected));
    }

    for (double f = 20.0; f <= 20000.0; f *= 1.02)
    {
        std::complex<double> sum;
        const auto step = std::polar (1.0, -2.0 * std::numbers::pi * f / rate);
        std::complex<double> turn (1.0);
        for (float y : out.left)
        {
            sum += (double) y * turn;
            turn *= step;
        }
        const double deviation = 20.0 * std::log10 (std::abs (sum) / TapTrain::magnitude (f, fileRate));
        figures.spectrumError = std::max (figures.spectrumError, std::abs (deviation));
    }
    return figures;
}

// A file plays at its own rate: converted while it loads, its taps keep their times and its
// spectrum below 20 kHz its shape and level, at whatever rate the engine runs.
TEST_F (ConvolutionEngineTest, UserFilesAtOtherRatesKeepTheirTapTimesAndSpectrum)
{
    const struct { double fileRate, rate; } cases[] { { 44100.0, 48000.0 }, { 44100.0, 96000.0 }, { 96000.0, 48000.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz file, " + juce::String (c.rate) + " Hz engine");
        ConvolutionEngine e;
        e.prepare (c.rate, 512);
        e.loadIR (userEntry (userFile ("train.wav", TapTrain::wav ((std::uint32_t) c.fileRate))), -1, c.rate, 10.0f, false);
        const auto figures = measureTrain (e, c.fileRate, c.rate);
        EXPECT_LE (figures.tapError, 1.0);
        EXPECT_LE (figures.spectrumError, 0.1);
        std::cout << "[ figures  ] " << c.fileRate << " Hz in " << c.rate << " Hz: taps within " << figures.tapError
                  << " samples, spectrum within " << figures.spectrumError << " dB\n";
    }
}

// At its own rate a file plays sample for sample as recorded (normalised); so does one that
// names no usable rate, at the engine's.
TEST_F (ConvolutionEngineTest, UserFilesAtTheEngineRatePlayUnconverted)
{
    const struct { std::uint32_t fileRate; double rate; } cases[] { { 44100, 44100.0 }, { 48000, 48000.0 }, { 0, 44100.0 }, { 5000000, 96000.0 } };
    const auto left = decayingNoise (3000, 5u), right = decayingNoise (3000, 6u);
    double el = 0.0, er = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        el += std::pow (left[i] / 8388608.0, 2.0);
        er += std::pow (right[i] / 8388608.0, 2.0);
    }
    const double gain = 0.125 / std::sqrt (std::max (el, er)) / 8388608.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz file, " + juce::String (c.rate) + " Hz engine");
        ConvolutionEngine e;
        e.prepare (c.rate, 512);
        e.loadIR (userEntry (userFile ("same.wav", responseWav (left, right, c.fileRate))), -1, c.rate, 10.0f, false);
        ASSERT_TRUE (waitForIrSize (e, 3000));
        const auto out = impulseResponseOf (e, 3000);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], gain * left[i], 1.0e-6) << i;
            ASSERT_NEAR (out.right[i], gain * right[i], 1.0e-6) << i;
        }
    }
}

// Prepared at another rate, the engine converts the file's own samples again, as they were
// read: not the previous conversion, and not the file, which may have changed or gone.
TEST_F (ConvolutionEngineTest, AnotherRateConvertsTheFileAgainFromItsOwnSamples)
{
    const auto file = userFile ("train.wav", TapTrain::wav (44100));
    prepare (48000.0);
    engine.loadIR (userEntry (file), -1, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (engine, (int) std::lround (TapTrain::frames * 48000.0 / 44100.0)));
    ASSERT_TRUE (file.deleteFile());

    for (double rate : { 96000.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        prepare (rate);
        const auto figures = measureTrain (engine, 44100.0, rate);
        EXPECT_LE (figures.tapError, 1.0);
        EXPECT_LE (figures.spectrumError, 0.1);
    }

    // Back at the file's rate, the recorded taps themselves; and so after a release.
    for (bool released : { false, true })
    {
        SCOPED_TRACE (released ? "released" : "prepared");
        if (released)
            engine.release();
        prepare (44100.0);
        ASSERT_EQ (engine.getCurrentIRSize(), TapTrain::frames);
        engine.reset();
        const auto out = impulseResponseOf (engine, TapTrain::frames);
        std::vector<double> expected ((size_t) TapTrain::frames, 0.0);
        for (size_t i = 0; i < TapTrain::at.size(); ++i)
            expected[(size_t) TapTrain::at[i]] = TapTrain::gain() * TapTrain::amplitude[i];
        for (size_t n = 0; n < expected.size(); ++n)
            ASSERT_NEAR (out.left[n], expected[n], 1.0e-6) << n;
        EXPECT_EQ (engine.loadedKey, file.getFullPathName());
    }
}

TEST_F (ConvolutionEngineTest, ReloadsOnlyWhenSomethingChanged)
{
    prepare();
    // The file is rewritten under one name with its impulse in a new place, so the peak's position
    // tells which version of the file is playing.
    const auto f = irFolder().getChildFile ("swap.wav");
    writeFile (f, impulseWav (2, 16, 1000, { 10, 10 }));
    engine.loadIR (userEntry (f), -1, 48000.0, 5.0f, false);
    ASSERT_TRUE (waitForIrSize (engine, 500));

    // Same file, same settings, or a decay step under 0.05: the response on disk is not re-read.
    writeFile (f, impulseWav (2, 16, 1000, { 20, 20 }));
    // The step is measured from the decay that was loaded, not from the last request: 4.96 is 0.08
    // away from 5.04 but just 0.04 from 5.0, so it causes no reload, and loadedDecay stays at 5.0.
    for (float decay : { 5.0f, 5.04f, 4.96f })
    {
        engine.loadIR (userEntry (f), -1, 48000.0, decay, false);
        ASSERT_TRUE (waitForIrSize (engine, 500));
        EXPECT_EQ (peakIndex (impulseResponseOf (engine, 600).left), 10) << decay;
    }
    EXPECT_EQ (engine.loadedDecay, 5.0f);

    // A step of 0.1 is large enough to read the file again, now with 0.51 * 1000 = 510 frames and
    // the impulse at 20.
    engine.loadIR (userEntry (f), -1, 48000.0, 5.1f, false);
    ASSERT_TRUE (waitForIrSize (engine, 510));
    EXPECT_EQ (peakIndex (impulseResponseOf (engine, 600).left), 20);

    // Emptying the key forces the same file to load again (the file chooser's path).
    writeFile (f, impulseWav (2, 16, 1000, { 30, 30 }));
    // Path, decay and direction are the same as before, so the key is what makes the next call
    // load. The length stays at 510 too, so the wait relies on the extra blocks that waitForIrSize
    // plays.
    engine.loadedKey = {};
    engine.loadIR (userEntry (f), -1, 48000.0, 5.1f, false);
    ASSERT_TRUE (waitForIrSize (engine, 510));
    EXPECT_EQ (peakIndex (impulseResponseOf (engine, 600).left), 30);
}

TEST_F (ConvolutionEngineTest, FailedLoadsKeepTheResponse)
{
    prepare();
    const auto good = userFile ("good.wav", impulseWav (2, 16, 1000, { 10, 10 }));
    engine.loadIR (userEntry (good), -1, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (engine, 1000));
    const auto key = engine.loadedKey;

    auto big = irFolder().getChildFile ("big.wav");
    writeFile (big, impulseWav (2, 16, 100, { 0, 0 }));
    {
        // Sparse: over the 64 MiB cap without writing 64 MiB.
        std::filesystem::resize_file (big.getFullPathName().toStdString(), (std::uintmax_t) ConvolutionEngine::maxUserFileBytes + 1);
    }

    const struct { const char* what; ConvolutionEngine::IrEntry entry; double rate; } failures[] {
        { "8-bit", userEntry (userFile ("eight.wav", impulseWav (2, 8, 1000, {}))), 48000.0 },
        { "float", userEntry (userFile ("float.wav", impulseWav (2, 32, 1000, {}))), 48000.0 },
        { "not a wav", userEntry (userFile ("text.wav", Bytes (100, 'x'))), 48000.0 },
        { "empty data", userEntry (userFile ("empty.wav", impulseWav (2, 16, 0, {}))), 48000.0 },
        { "over 64 MiB", userEntry (big), 48000.0 },
        // 60 s of a file at 1 kHz is 60,000 frames; one naming no rate counts at the processing rate
        { "over 60 s", userEntry (userFile ("long.wav", impulseWav (1, 16, 60001, { 0 }, 1000))), 48000.0 },
        { "over 60 s, no rate", userEntry (userFile ("long0.wav", impulseWav (1, 16, 601, { 0 }, 0))), 10.0 },
        { "missing", userEntry (irFolder().getChildFile ("missing.wav")), 48000.0 },
        { "folder", userEntry (irFolder()), 48000.0 },
        { "no path", userEntry (juce::File()), 48000.0 },
        { "no resource", builtIn (0), 48000.0 },
    };

    for (auto f : failures)
    {
        SCOPED_TRACE (f.what);
        if (juce::String (f.what) == "no resource")
            f.entry.index = 99;
        engine.loadIR (f.entry, 3, f.rate, 10.0f, false);
        EXPECT_EQ (engine.loadedKey, key);
        EXPECT_EQ (engine.loadedIndex, -1);
        EXPECT_EQ (engine.loadedDecay, 10.0f);
    }

    ASSERT_TRUE (waitForIrSize (engine, 1000));
    EXPECT_EQ (peakIndex (impulseResponseOf (engine, 1024).left), 10);

}

TEST_F (ConvolutionEngineTest, BlendsWetByMixAndWidth)
{
    prepare();
    // A unit impulse at 0: the wet signal is the input scaled by the normalisation, 0.125.
    engine.loadIR (userEntry (userFile ("unit.wav", impulseWav (2, 16, 64, { 0, 0 }))), -1, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (engine, 64));

    const auto inL = testing_support::noise (200, 0.5f, 3);
    const auto inR = testing_support::noise (200, 0.5f, 4);
    // Worked cases: mix 10 with width 0 puts the mid, 0.0625 * (inL + inR), on both sides; mix 0
    // returns the input whatever the width; mix 3 with width 14 clamps the width to 1 and gives
    // 0.3 * 0.125 + 0.7 = 0.7375 times the input.
    const struct { float mixKnob, widthKnob; } cases[] { { 5.0f, 5.0f }, { 10.0f, 0.0f }, { 0.0f, 10.0f }, { 3.0f, 14.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mixKnob) + " " + juce::String (c.widthKnob));
        // Clears the history left by the previous case, so the expected values depend on this
        // input alone.
        engine.reset();
        auto l = inL, r = inR;
        engine.processBlock (l.data(), r.data(), 200, c.mixKnob, c.widthKnob); // more than one sub-block
        const float mix = 0.1f * c.mixKnob, width = std::clamp (0.1f * c.widthKnob, 0.0f, 1.0f);
        for (size_t i = 0; i < 200; ++i)
        {
            const float wl = 0.125f * inL[i], wr = 0.125f * inR[i], mid = 0.5f * (wl + wr);
            EXPECT_NEAR (l[i], mix * (mid + width * (wl - mid)) + (1.0f - mix) * inL[i], 1.0e-5f) << i;
            EXPECT_NEAR (r[i], mix * (mid + width * (wr - mid)) + (1.0f - mix) * inR[i], 1.0e-5f) << i;
        }
    }
}

TEST_F (ConvolutionEngineTest, NonFiniteInputDoesNotPoisonTheTail)
{
    prepare();
    engine.loadIR (builtIn (3), 3, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (engine, 86040));

    auto l = testing_support::noise (64, 0.5f, 1), r = l;
    // One bad value of each kind, on different sides. The block that carries them is not checked;
    // the following ones are. Those 50 blocks are 3200 samples, well inside the 86040-sample
    // response, so a bad value kept in the history would still be reaching the output.
    l[7] = std::numeric_limits<float>::quiet_NaN();
    r[9] = std::numeric_limits<float>::infinity();
    engine.processBlock (l.data(), r.data(), 64, 5.0f, 5.0f);

    for (int block = 0; block < 50; ++block)
    {
        auto a = testing_support::noise (64, 0.5f, (std::uint32_t) block + 2), b = a;
        engine.processBlock (a.data(), b.data(), 64, 5.0f, 5.0f);
        for (size_t i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (a[i]) && std::isfinite (b[i])) << block << " " << i;
    }
}

TEST_F (ConvolutionEngineTest, ProcessingAllocatesNothing)
{
    prepare();
    engine.loadIR (builtIn (28), 28, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (engine, kIrMaxLength));

    // The buffers are made before the scope opens so that their own allocations are not counted.
    // The longest response is used, and 64 blocks are played through it.
    auto l = testing_support::noise (4096, 0.5f, 1), r = l;
    testing_support::AllocationScope scope;
    for (int offset = 0; offset < 4096; offset += 64)
        engine.processBlock (l.data() + offset, r.data() + offset, 64, 5.0f, 5.0f);
    EXPECT_EQ (scope.count(), 0u);
}

TEST_F (ConvolutionEngineTest, ToleratesRapidReloadsWhilePlaying)
{
    prepare();
    std::vector<float> l (64), r (64);
    for (int step = 0; step < 200; ++step)
    {
        // Decay knob sweeps and menu hops, faster than the loader can keep up.
        const int index = step % 7;
        // Seven responses, eleven decay settings and a reversal on every third step change at
        // different periods, so consecutive requests differ in several ways at once.
        engine.loadIR (builtIn (index), index, 48000.0, (float) (step % 11), step % 3 == 0);
        const auto in = testing_support::noise (64, 0.5f, (std::uint32_t) step + 1);
        l = in;
        r = in;
        engine.processBlock (l.data(), r.data(), 64, 5.0f, 5.0f);
        // The bound of 10 is far above the 0.5 noise going in. It catches a runaway sum or unset
        // memory while leaving room for overlapping crossfades.
        for (size_t i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::abs (l[i]) < 10.0f) << step;
    }
    EXPECT_EQ (engine.loadedIndex, 199 % 7);

    // The last request wins once the loader settles.
    const int lastIndex = 199 % 7;
    juce::FlacAudioFormat flac;
    int size = 0;
    const auto* data = KestruneIRs::getNamedResource (juce::String::formatted ("ir%02d_flac", lastIndex).toRawUTF8(), size);
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    // The last step is 199: index 3, decay 1 and not reversed. A tenth of 86040 samples is 8604,
    // the length that must be playing in the end.
    const int expected = std::max (64, (int) (std::clamp (0.1f * (float) (199 % 11), 0.05f, 1.0f) * (float) reader->lengthInSamples));
    EXPECT_TRUE (waitForIrSize (engine, expected));

    // Re-preparing keeps the loaded response.
    engine.prepare (48000.0, 256);
    EXPECT_TRUE (engine.hasImpulseResponse());
    EXPECT_TRUE (waitForIrSize (engine, expected));
}

// Whatever the length, the partitions add up to the response: around every point where one
// partition, or one size of them, ends, the output is the direct convolution of the normalised
// response (in double precision), both with the calls waiting for the worker and in real time.
TEST_F (ConvolutionEngineTest, MatchesDirectConvolutionAroundEveryPartitionBoundary)
{
    struct Case { int length, hostBlock; bool realTime; int loadedAtBlock = 0; };
    std::vector<Case> cases;
    for (int edge : { 64, 256, 512, 1024, 2048, 8192, 12288, 32768, 49152, 131072 })
        for (int length : { edge - 1, edge, edge + 1 })
            cases.push_back ({ std::max (length, 64), 512, false });
    cases.push_back ({ 513, 64, true });           // the worker's first size at 48 kHz, in real time
    cases.push_back ({ 2049, 64, true });
    cases.push_back ({ 140000, 512, true });       // every size, in real time
    cases.push_back ({ 32769, 4096, false });      // a large host block keeps more on the audio thread
    cases.push_back ({ 2049, 4096, true });
    cases.push_back ({ 40000, 4096, false, 64 });   // prepared again for another block size
    cases.push_back ({ 40000, 64, true, 4096 });

    const int calls[] { 64, 17, 47, 1, 63, 64, 64, 30 };   // whole and partial blocks
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " samples, blocks of " + juce::String (c.hostBlock) + (c.realTime ? ", real time" : "")
                      + (c.loadedAtBlock > 0 ? ", loaded at blocks of " + juce::String (c.loadedAtBlock) : juce::String()));
        const auto hl = decayingNoise (c.length, 11u + (std::uint32_t) c.length);
        const auto hr = decayingNoise (c.length, 97u + (std::uint32_t) c.length);
        const auto file = userFile ("response.wav", responseWav (hl, hr));

        ConvolutionEngine e;
        e.prepare (48000.0, c.loadedAtBlock > 0 ? c.loadedAtBlock : c.hostBlock);
        e.loadIR (userEntry (file), -1, 48000.0, 10.0f, false);
        ASSERT_TRUE (waitForIrSize (e, c.length));
        if (c.loadedAtBlock > 0)
            e.prepare (48000.0, c.hostBlock);

        // Normalised in double: the louder side's energy to 0.125 squared.
        double el = 0.0, er = 0.0;
        for (int i = 0; i < c.length; ++i)
        {
            el += std::pow (hl[(size_t) i] / 8388608.0, 2.0);
            er += std::pow (hr[(size_t) i] / 8388608.0, 2.0);
        }
        const double gain = 0.125 / std::sqrt (std::max (el, er)) / 8388608.0;

        const int total = std::min (c.length, 40000) + c.length + 300;
        const auto inL = testing_support::noise (total, 0.5f, 5);
        const auto inR = testing_support::noise (total, 0.5f, 6);
        auto outL = inL, outR = inR;
        for (int at = 0, k = 0; at < total; ++k)
        {
            const int n = std::min (calls[(size_t) k % std::size (calls)], total - at);
            e.processBlock (outL.data() + at, outR.data() + at, n, 10.0f, 10.0f, ! c.realTime);
            at += n;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
            while (c.realTime && e.workerBusy() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        EXPECT_EQ (e.lateBlocks(), 0u);

        double error = 0.0, level = 0.0;
        for (int centre : { 0, 64, 256, 512, 1024, 2048, 8192, 12288, 32768, 49152, 131072, c.length })
            for (int n = std::max (0, centre - 100); n < std::min (total, centre + 100); ++n)
            {
                double yl = 0.0, yr = 0.0;
                for (int m = 0; m < c.length && m <= n; ++m)
                {
                    yl += gain * hl[(size_t) m] * inL[(size_t) (n - m)];
                    yr += gain * hr[(size_t) m] * inR[(size_t) (n - m)];
                }
                error += std::pow (outL[(size_t) n] - yl, 2.0) + std::pow (outR[(size_t) n] - yr, 2.0);
                level += yl * yl + yr * yr;
            }
        EXPECT_LT (10.0 * std::log10 (error / level), -90.0);
    }
}

// A response costs what its length needs: its spectra and their history (32 bytes a sample in
// stereo) and buffers of its own partition sizes, not the longest response's.
TEST_F (ConvolutionEngineTest, MemoryFollowsTheResponse)
{
    prepare();
    for (int index : { 0, 3, 28 })
    {
        SCOPED_TRACE (kIrOrder[(size_t) index]);
        juce::FlacAudioFormat flac;
        int size = 0;
        const auto* data = KestruneIRs::getNamedResource (juce::String::formatted ("ir%02d_flac", index).toRawUTF8(), size);
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        const auto length = (double) reader->lengthInSamples;

        engine.loadIR (builtIn (index), index, 48000.0, 10.0f, false);
        ASSERT_TRUE (waitForIrSize (engine, (int) length));
        const auto bytes = (double) engine.currentResponseBytes();
        // For the shortest response, 22363 samples, the bounds are 715616 bytes and 1073424 +
        // 2097152 = 3170576 bytes. The fixed 2 MiB leaves room for partition buffers, which weigh
        // more in short responses.
        EXPECT_GE (bytes, 32.0 * length);
        EXPECT_LE (bytes, 48.0 * length + 2.0 * 1024 * 1024);
    }
}

// A host's prepare or release meeting the message thread's loads: they take turns, and the
// last request plays.
TEST_F (ConvolutionEngineTest, PreparesReleasesAndLoadsFromOtherThreadsTakeTurns)
{
    std::atomic<bool> stop { false };
    std::atomic<int> lastLoad { -1 };
    // At least one load, however late the loader's thread starts on a busy machine.
    std::thread loader ([&] {
        int i = 0;
        do
        {
            engine.loadIR (builtIn (i % 5), i % 5, 48000.0, (float) (i % 11), i % 2 == 0);
            // Stored after the load returns, so it names the last request that was completed. It
            // is also the one in force after the join, since no other thread loads.
            lastLoad = i++;
        } while (! stop.load());
    });
    std::thread host ([&] {
        for (int i = 0; i < 40; ++i)
        {
            // A release follows two prepares, which alternate between rates and change block size,
            // with a reset on every fifth round. Loads thus meet the engine both prepared and
            // released.
            if (i % 3 == 2)
                engine.release();
            else
                engine.prepare (i % 2 == 0 ? 48000.0 : 96000.0, i % 4 == 0 ? 64 : 512);
            if (i % 5 == 4)
                engine.reset();
        }
    });
    // The host thread is joined first, so loads keep arriving until its last call. Just then is
    // the loader told to stop.
    host.join();
    stop = true;
    loader.join();

    // The host's last round, 39, leaves the engine at 96 kHz. Going back to 48 kHz makes the
    // expected length equal to the stored one scaled by the decay alone.
    engine.prepare (48000.0, 512);
    ASSERT_GE (lastLoad.load(), 0);
    const int i = lastLoad.load();
    juce::FlacAudioFormat flac;
    int size = 0;
    const auto* data = KestruneIRs::getNamedResource (juce::String::formatted ("ir%02d_flac", i % 5).toRawUTF8(), size);
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    // How many loads were made depends on timing, so the expectation is rebuilt from the last
    // number. If that was 23, the index is 3 and the decay 1, which gives 8604 samples.
    const int expected = std::max (64, (int) (std::clamp (0.1f * (float) (i % 11), 0.05f, 1.0f) * (float) reader->lengthInSamples));
    EXPECT_EQ (engine.loadedIndex, i % 5);
    ASSERT_TRUE (waitForIrSize (engine, expected));
    // The whole response: a reversed one may begin with its silent end.
    const auto out = impulseResponseOf (engine, expected + 64);
    EXPECT_GT (testing_support::peak (out.left), 0.0f);
    for (size_t k = 0; k < out.left.size(); ++k)
        ASSERT_TRUE (std::isfinite (out.left[k]) && std::isfinite (out.right[k]));
}

//==============================================================================
namespace
{
// A built-in's length as a decay setting keeps it.
int keptLength (int index, float decay)
{
    juce::FlacAudioFormat flac;
    int size = 0;
    const auto* data = KestruneIRs::getNamedResource (juce::String::formatted ("ir%02d_flac", index).toRawUTF8(), size);
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    return std::max (64, (int) (std::clamp (0.1f * decay, 0.05f, 1.0f) * (float) reader->lengthInSamples));
}

double differenceDb (const Response& a, const Response& b)
{
    double error = 0.0, level = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        error += std::pow ((double) a.left[i] - b.left[i], 2.0) + std::pow ((double) a.right[i] - b.right[i], 2.0);
        level += std::pow ((double) a.left[i], 2.0) + std::pow ((double) a.right[i], 2.0);
    }
    return 10.0 * std::log10 (error / level + 1.0e-30);
}
} // namespace

// Engines playing the same response at the same rate hold one set of its spectra; any other
// response, rate, decay or direction has its own. Each engine plays on after the other has
// gone, and the last one to go frees the spectra.
TEST_F (ConvolutionEngineTest, EnginesPlayingOneResponseShareItsSpectra)
{
    struct Case { const char* what; int index; double rate; float decay; bool reverse; bool shared; };
    const Case cases[] {
        { "the same response", 3, 48000.0, 10.0f, false, true },
        { "another response", 4, 48000.0, 10.0f, false, false },
        { "another rate", 3, 96000.0, 10.0f, false, false },
        { "another decay", 3, 48000.0, 5.0f, false, false },
        { "reversed", 3, 48000.0, 10.0f, true, false },
    };
    const auto before = ConvolutionEngine::sharedResponses();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto first = std::make_unique<ConvolutionEngine>();
        first->prepare (48000.0, 512);
        first->loadIR (builtIn (3), 3, 48000.0, 10.0f, false);
        ASSERT_TRUE (waitForIrSize (*first, keptLength (3, 10.0f)));
        const auto heardFirst = impulseResponseOf (*first, 20000);
        first->reset();

        ConvolutionEngine second;
        second.prepare (c.rate, 512);
        second.loadIR (builtIn (c.index), c.index, c.rate, c.decay, c.reverse);
        ASSERT_TRUE (waitForIrSize (second, c.rate == 48000.0 ? keptLength (c.index, c.decay) : 2 * keptLength (c.index, c.decay)));
        EXPECT_EQ (ConvolutionEngine::sharedResponses(), before + (c.shared ? 1 : 2));

        first.reset();
        EXPECT_EQ (ConvolutionEngine::sharedResponses(), before + 1);
        if (c.shared)
            EXPECT_LT (differenceDb (heardFirst, impulseResponseOf (second, 20000)), -100.0);
    }
    EXPECT_EQ (ConvolutionEngine::sharedResponses(), before);
}

// User files are told apart by their samples, not their names: two files alike share, and an
// engine loading another file of the same length has its own.
TEST_F (ConvolutionEngineTest, UserFilesShareByTheirSamples)
{
    const auto before = ConvolutionEngine::sharedResponses();
    const auto wav = impulseWav (2, 24, 3000, { 100, 700 });
    const auto a = userFile ("a.wav", wav), copy = userFile ("copy of a.wav", wav);
    const auto other = userFile ("other.wav", impulseWav (2, 24, 3000, { 100, 701 }));

    ConvolutionEngine e1, e2, e3;
    for (auto* e : { &e1, &e2, &e3 })
        e->prepare (48000.0, 512);
    e1.loadIR (userEntry (a), -1, 48000.0, 10.0f, false);
    e2.loadIR (userEntry (copy), -1, 48000.0, 10.0f, false);
    for (auto* e : { &e1, &e2 })
        ASSERT_TRUE (waitForIrSize (*e, 3000));
    EXPECT_EQ (ConvolutionEngine::sharedResponses(), before + 1);
    EXPECT_LT (differenceDb (impulseResponseOf (e1, 4000), impulseResponseOf (e2, 4000)), -100.0);

    e3.loadIR (userEntry (other), -1, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (e3, 3000));
    EXPECT_EQ (ConvolutionEngine::sharedResponses(), before + 2);
    const auto heard = impulseResponseOf (e3, 4000);
    EXPECT_EQ (peakIndex (heard.right), 701);
    EXPECT_EQ (peakIndex (impulseResponseOf (e1, 4000).right), 700);
}

// Loads of the same responses into several engines from their own threads at once, while the
// engines play: each ends with the last response asked for, all of them sharing one set.
TEST_F (ConvolutionEngineTest, LoadsFromSeveralThreadsShareOneResponse)
{
    const auto before = ConvolutionEngine::sharedResponses();
    std::array<ConvolutionEngine, 3> engines;
    for (auto& e : engines)
        e.prepare (48000.0, 512);

    std::atomic<bool> loading { true };
    std::vector<std::thread> loaders;
    for (auto& e : engines)
        loaders.emplace_back ([&e] {
            for (int i = 0; i < 6; ++i)
                e.loadIR (builtIn (i % 3), i % 3, 48000.0, 10.0f - (float) (i % 2), false);
        });
    std::thread audio ([&] {
        std::vector<float> l (64, 0.0f), r (64, 0.0f);
        while (loading.load())
            for (auto& e : engines)
                e.processBlock (l.data(), r.data(), 64, 10.0f, 10.0f);
    });
    for (auto& t : loaders)
        t.join();
    loading = false;
    audio.join();

    for (auto& e : engines)
        ASSERT_TRUE (waitForIrSize (e, keptLength (2, 9.0f)));
    EXPECT_EQ (ConvolutionEngine::sharedResponses(), before + 1);
    const auto heard = impulseResponseOf (engines[0], 8000);
    for (auto& e : engines)
    {
        e.reset();   // the first one's history holds the impulse heard above
        EXPECT_LT (differenceDb (heard, impulseResponseOf (e, 8000)), -100.0);
    }
}

// In real time the audio thread posts the worker only once it has said it goes to sleep; awake or
// napping, it finds a block by itself. Calls come back to back, a little apart, a nap apart and
// far enough apart for the worker to go to sleep, each hand-off racing the worker's own steps:
// a lost wake would leave a block waiting for ever, which the wait below would run into.
TEST_F (ConvolutionEngineTest, WorkerTakesUpEveryBlockWhetherAwakeNappingOrAsleep)
{
    const int length = 3000;   // partitions of 256 and 1024 samples on the worker at 48 kHz
    const auto file = userFile ("response.wav", responseWav (decayingNoise (length, 5u), decayingNoise (length, 6u)));
    ConvolutionEngine e;
    e.prepare (48000.0, 64);
    e.loadIR (userEntry (file), -1, 48000.0, 10.0f, false);
    ASSERT_TRUE (waitForIrSize (e, length));
    ASSERT_TRUE (e.hasWorker());

    const int calls = 400;
    const auto in = testing_support::noise (64 * calls, 0.5f, 7);
    Response heard { in, in };
    const std::chrono::microseconds pauses[] { {}, {}, std::chrono::microseconds (300), std::chrono::microseconds (1500),
                                               std::chrono::milliseconds (30) };
    for (int k = 0; k < calls; ++k)
    {
        e.processBlock (heard.left.data() + 64 * k, heard.right.data() + 64 * k, 64, 10.0f, 10.0f);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (e.workerBusy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_FALSE (e.workerBusy()) << "call " << k;
        std::this_thread::sleep_for (pauses[(size_t) k % std::size (pauses)]);
    }
    EXPECT_EQ (e.lateBlocks(), 0u);

    // The same input offline, where every call waits for the worker.
    e.reset();
    Response offline { in, in };
    for (int k = 0; k < calls; ++k)
        e.processBlock (offline.left.data() + 64 * k, offline.right.data() + 64 * k, 64, 10.0f, 10.0f, true);
    EXPECT_LT (differenceDb (heard, offline), -100.0);
}
