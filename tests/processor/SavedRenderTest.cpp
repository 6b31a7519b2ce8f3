// Saved documents must keep sounding as they did: each document here restores into a fresh
// processor and renders a fixed signal, compared with the render kept beside it. The fresh
// document itself must stay byte for byte what it was. After a change meant to alter the sound,
// run with KESTRUNE_WRITE_RENDERS=1 to write the references again, and say why in the commit.
#include <cstdlib>
#include <fstream>

#include "StateSupport.h"
#include "dsp/Random.h"

using namespace testing_support;

namespace
{
const juce::File folder { KESTRUNE_RENDERS_DIR };
constexpr double rate = 48000.0;
constexpr int renderLength = 48000;

bool writingReferences()
{
    // Only the exact text 1 turns writing on; an unset variable or any other value compares
    // against the kept files.
    const char* flag = std::getenv ("KESTRUNE_WRITE_RENDERS");
    return flag != nullptr && std::string (flag) == "1";
}

// Every parameter away from its default, by a fixed sequence, with the level kept listenable.
void setEveryParameter (MultibandFXProcessor& p, std::uint32_t seed)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on each run. It steps
        // for mutes and solos too, though their values are discarded below.
        seed = seed * 1664525u + 1013904223u;
        const auto id = ranged->getParameterID();
        // The top 24 bits become a fraction from 0 up to but not including 1, which a float holds
        // exactly. Seed 11 first becomes 1032213998, giving 4032085 / 16777216, about 0.2403.
        float v = (float) (seed >> 8) / (float) (1u << 24);
        // A muted band, or a solo on another one, would take bands out of the render and leave
        // their effects unchecked.
        if (id.startsWith ("bandMute") || id.startsWith ("bandSolo"))
            v = 0.0f;
        ranged->setValueNotifyingHost (v);
    }
}

// How each kept document was first made; once written, the file is what the test restores.
struct Recipe
{
    const char* name;
    void (*configure) (MultibandFXProcessor&);
};

void firstTwelveEffects (MultibandFXProcessor& p)
{
    // This must come first, because the effect types, volume and routes set below would otherwise
    // be overwritten by the sweep.
    setEveryParameter (p, 11);
    // Band 0 gets types 1 to 4, band 1 gets 5 to 8 and band 2 gets 9 to 12.
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            p.slotEditing().setFxType (b, s, 1 + b * 4 + s);
    setParam (p, "volume", 0.0f);
    p.modulation().setAssignments ({ { "wfGain0_0", 1 }, { "rvMix0_1", 2 }, { "xoverLM", 3 }, { "dlyFb1_0", 4 } });
}

void lastEffectsWithConvolution (MultibandFXProcessor& p)
{
    setEveryParameter (p, 29);
    // Rows are bands and columns are slots. The IDs below follow this table: convIR1_0 and
    // convIR2_1 address its two convolutions, flngRate0_0 its flanger and granSize0_2 its
    // granular. Moving an entry means changing those suffixes as well.
    const int types[3][4] = { { fxFlanger, fxPhaser, fxGranular, fxEnvelope },
                              { fxConvolution, fxSaturation, fxNone, fxCompressor },
                              { fxEnvelope, fxConvolution, fxDelay, fxNone } };
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            p.slotEditing().setFxType (b, s, types[b][s]);
    // Short built-in responses keep the render quick.
    setParam (p, "convIR1_0", 1.0f);
    setParam (p, "convIR2_1", 30.0f);
    setParam (p, "volume", 2.5f);
    p.modulation().setAssignments ({ { "flngRate0_0", 1 }, { "convMix1_0", 5 }, { "xoverMH", 6 }, { "bandLevel2", 2 },
                        { "granSize0_2", 3 } });
}

// Each name is also the stem of the .xml and .f32 files, so renaming an entry makes the test look
// for different files.
const Recipe recipes[] = {
    { "default", [] (MultibandFXProcessor&) {} },
    { "first-twelve-effects", firstTwelveEffects },
    { "last-effects-with-convolution", lastEffectsWithConvolution },
};

Stereo renderDocument (const std::string& document)
{
    auto p = makePrepared (rate, 256);
    restore (*p, document);
    // The counter is shared across the process. Setting it after the restore and just before
    // rendering keeps the result independent of tests or renders that ran earlier.
    vantle::dsp::randomCounter.store (0x9e3779b97f4a7c15ull);

    // Different seeds make the channels differ, and the tone is added on the left but subtracted
    // on the right, so swapped or merged channels change the result.
    auto left = noise (renderLength, 0.25f, 3);
    auto right = noise (renderLength, 0.25f, 4);
    const auto tone = sine (220.0f, (float) rate, renderLength, 0.3f);
    // At 48 kHz 6000 samples last 125 ms, so one second holds four bursts and four gaps, ending
    // with a gap in which tails ring out.
    for (int i = 0; i < renderLength; ++i)
    {
        // Bursts and gaps, so that tails and envelopes are heard as well.
        const float gate = (i / 6000) % 2 == 0 ? 1.0f : 0.0f;
        left[(size_t) i] = gate * (left[(size_t) i] + tone[(size_t) i]);
        right[(size_t) i] = gate * (right[(size_t) i] - tone[(size_t) i]);
    }
    return render (*p, left, right, 256);
}

std::string readFile (const juce::File& f)
{
    // Binary mode keeps line endings and float bytes as they are. A file that cannot be opened
    // gives an empty string, so the tests assert that the file exists before they compare.
    std::ifstream in (f.getFullPathName().toStdString(), std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

void writeFile (const juce::File& f, const void* data, size_t size)
{
    std::ofstream out (f.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (data), (std::streamsize) size);
}

// Left samples land on even indices and right ones on odd; the test's stride of two relies on this
// order.
std::vector<float> interleave (const Stereo& s)
{
    std::vector<float> v;
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        v.push_back (s.left[i]);
        v.push_back (s.right[i]);
    }
    return v;
}
} // namespace

TEST (SavedRenders, FreshDocumentIsByteIdentical)
{
    const auto file = folder.getChildFile ("fresh.xml");
    MultibandFXProcessor fresh;
    const auto text = saveText (fresh);
    // When writing, the file is replaced first, so the comparison below reads back what was just
    // stored.
    if (writingReferences())
        writeFile (file, text.data(), text.size());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (text, readFile (file));
}

class SavedRender : public ::testing::TestWithParam<Recipe>
{
};

TEST_P (SavedRender, SoundsAsItDid)
{
    const auto& recipe = GetParam();
    const auto documentFile = folder.getChildFile (juce::String (recipe.name) + ".xml");
    const auto renderFile = folder.getChildFile (juce::String (recipe.name) + ".f32");

    if (writingReferences())
    {
        // An existing document is kept even when writing; only its render is made anew. A recipe
        // that changes therefore has no effect until its document is deleted.
        if (! documentFile.existsAsFile())
        {
            auto p = makePrepared (rate, 256);
            recipe.configure (*p);
            render (*p, std::vector<float> (4096, 0.0f), 256);   // lets every change arrive
            const auto text = saveText (*p);
            writeFile (documentFile, text.data(), text.size());
        }
        // The reference is rendered from the file, not from the processor that made it, so it
        // takes the same path as the check below.
        const auto reference = interleave (renderDocument (readFile (documentFile)));
        writeFile (renderFile, reference.data(), reference.size() * sizeof (float));
    }

    ASSERT_TRUE (documentFile.existsAsFile()) << recipe.name;
    ASSERT_TRUE (renderFile.existsAsFile()) << recipe.name;

    const auto out = interleave (renderDocument (readFile (documentFile)));
    const auto bytes = readFile (renderFile);
    // The lengths must agree before memcpy: 48000 frames of two 4-byte floats are 384000 bytes.
    ASSERT_EQ (bytes.size(), out.size() * sizeof (float));
    std::vector<float> reference (out.size());
    std::memcpy (reference.data(), bytes.data(), bytes.size());

    // Channels are judged apart, so a fault in one is not diluted by the other.
    for (int channel = 0; channel < 2; ++channel)
    {
        double signal = 0.0, error = 0.0;
        for (size_t i = (size_t) channel; i < out.size(); i += 2)
        {
            ASSERT_TRUE (std::isfinite (out[i])) << recipe.name << " sample " << i;
            signal += (double) reference[i] * reference[i];
            error += ((double) out[i] - reference[i]) * ((double) out[i] - reference[i]);
        }
        // The signal energy is the divisor below, and a nearly silent reference would make the
        // ratio meaningless.
        ASSERT_GT (signal, 1.0) << recipe.name << ": the reference is nearly silent";
        // A limit of -80 dB lets the error energy reach one part in 10^8 of the reference, or
        // 1/10000 in amplitude. The small floor keeps the logarithm finite when both renders are
        // identical.
        EXPECT_LT (10.0 * std::log10 (std::max (error, 1.0e-30) / signal), -80.0) << recipe.name << " channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Documents, SavedRender, ::testing::ValuesIn (recipes),
                          [] (const auto& testCase) {
                              // GoogleTest allows only letters, digits and underscores in these
                              // names, so first-twelve-effects becomes first_twelve_effects.
                              return juce::String (testCase.param.name).replaceCharacter ('-', '_').toStdString();
                          });
