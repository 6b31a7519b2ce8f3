#include "CrossoverPeer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace crossover_peer
{
namespace
{
struct Setting
{
    const char* name;
    const char* text;
};

// LSP numbers its seven splits; a split's slope "Off" removes it and the band above it.
constexpr const char* lr4 = "LR4 (24 dB/oct)";
constexpr Setting threeBands[] = {
    { "Frequency range slope 1", "Off" }, { "Frequency range slope 2", lr4 },   { "Split frequency 2", "500" },
    { "Frequency range slope 3", "Off" }, { "Frequency range slope 4", lr4 },   { "Split frequency 4", "3000" },
    { "Frequency range slope 5", "Off" }, { "Frequency range slope 6", "Off" }, { "Frequency range slope 7", "Off" },
};
constexpr const char* analysisSwitches[] = { "Input FFT graph enable Left", "Output FFT graph enable Left",
                                             "Input FFT graph enable Right", "Output FFT graph enable Right" };

juce::AudioProcessorParameter* find (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* param : instance.getParameters())
        if (param->getName (256) == name)
            return param;
    std::fprintf (stderr, "LSP crossover: no parameter \"%s\"\n", name.toRawUTF8());
    return nullptr;
}

bool set (juce::AudioPluginInstance& instance, const Setting& s)
{
    auto* param = find (instance, s.name);
    if (param == nullptr)
        return false;
    // An unknown choice would silently fall back to the default.
    if (const auto choices = param->getAllValueStrings(); ! choices.isEmpty() && ! choices.contains (s.text))
    {
        std::fprintf (stderr, "LSP crossover: \"%s\" has no choice \"%s\"\n", s.name, s.text);
        return false;
    }
    param->setValueNotifyingHost (param->getValueForText (s.text));
    return true;
}

bool readsBack (juce::AudioPluginInstance& instance, const Setting& s)
{
    auto* param = find (instance, s.name);
    if (param == nullptr)
        return false;
    const auto wanted = param->getText (param->getValueForText (s.text), 256);
    const auto now = param->getCurrentValueAsText();
    if (now == wanted)
        return true;
    std::fprintf (stderr, "LSP crossover: \"%s\" reads \"%s\", not \"%s\"\n", s.name, now.toRawUTF8(),
                  wanted.toRawUTF8());
    return false;
}

int channelsOf (const juce::AudioPluginInstance& instance)
{
    return std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
}

// Each output channel's gain in dB for a steady sine on both inputs, after the filters have settled.
std::vector<double> gainsDb (juce::AudioPluginInstance& crossover, double rate, int block, double hz)
{
    juce::AudioBuffer<float> buffer (channelsOf (crossover), block);
    juce::MidiBuffer midi;
    std::vector<double> sumSquares ((size_t) crossover.getTotalNumOutputChannels(), 0.0);
    constexpr float amplitude = 0.25f;
    const int settle = (int) (0.3 * rate), measure = (int) (0.2 * rate);
    int measured = 0;

    for (int done = 0; done < settle + measure; done += block)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i)
        {
            const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (done + i) / rate);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        crossover.processBlock (buffer, midi);
        if (done < settle)
            continue;
        for (size_t ch = 0; ch < sumSquares.size(); ++ch)
            for (int i = 0; i < block; ++i)
                sumSquares[ch] += juce::square ((double) buffer.getSample ((int) ch, i));
        measured += block;
    }

    const double inputRms = amplitude / std::sqrt (2.0);
    std::vector<double> gains;
    for (const auto s : sumSquares)
        gains.push_back (juce::Decibels::gainToDecibels (std::sqrt (s / measured) / inputRms, -200.0));
    return gains;
}

bool near (const char* what, int hz, double db, double wanted, double tolerance)
{
    if (std::abs (db - wanted) <= tolerance)
        return true;
    std::fprintf (stderr, "LSP crossover: %s at %d Hz is %.2f dB, not %.2f dB\n", what, hz, db, wanted);
    return false;
}

// An LR4 low-pass is a squared second-order Butterworth, |H| = 1 / (1 + x^4), and its high-pass 1 / (1 + x^-4),
// with x = f / fc: -6.02 dB at the split, -24.6 dB an octave beyond, where LSP's default LR8 is at -48 dB.
// A digital one made by the bilinear transform sees x through the warp tan (pi f / rate) / tan (pi fc / rate).
double lr4LowPassDb (double hz, double split, double rate)
{
    const auto warp = [rate] (double f) { return std::tan (juce::MathConstants<double>::pi * f / rate); };
    const double x = warp (hz) / warp (split);
    return juce::Decibels::gainToDecibels (1.0 / (1.0 + std::pow (x, 4.0)));
}

// The sum (the main output) is flat, three band outputs carry signal, and each band follows its pair of
// LR4 filters wherever it is within 40 dB of its pass band.
bool showsThreeLr4Bands (juce::AudioPluginInstance& crossover, double rate, int block)
{
    std::map<int, std::vector<double>> at;
    for (const int hz : { 100, 500, 1000, 1225, 1500, 3000, 8000 })
        at[hz] = gainsDb (crossover, rate, block, hz);

    bool ok = true;
    for (const auto& [hz, gains] : at)
        for (size_t ch = 0; ch < 2; ++ch)
            ok = near ("the summed output", hz, gains[ch], 0.0, 0.5) && ok;

    // The bands' outputs follow the main pair, left then right, lowest band first.
    std::vector<size_t> bands;
    for (size_t ch = 2; ch < at[100].size(); ch += 2)
        if (std::any_of (at.begin(), at.end(), [ch] (const auto& probe) { return probe.second[ch] > -60.0; }))
            bands.push_back (ch);
    if (bands.size() != 3)
    {
        std::fprintf (stderr, "LSP crossover: %d bands carry signal, not 3\n", (int) bands.size());
        return false;
    }

    constexpr const char* bandNames[] = { "the low band", "the middle band", "the high band" };
    for (const auto& [hz, gains] : at)
    {
        const double low = lr4LowPassDb (hz, 500.0, rate), high = lr4LowPassDb (3000.0, hz, rate),
                     middle = lr4LowPassDb (500.0, hz, rate) + lr4LowPassDb (hz, 3000.0, rate);
        const double expected[] = { low, middle, high };
        for (size_t b = 0; b < 3; ++b)
            if (expected[b] > -40.0)
                ok = near (bandNames[b], hz, gains[bands[b]], expected[b], 1.0) && ok;
    }
    return ok;
}
} // namespace

bool setUpAndCheck (juce::AudioPluginInstance& crossover, bool analysis, double rate, int block)
{
    std::vector<Setting> settings (std::begin (threeBands), std::end (threeBands));
    for (const auto* name : analysisSwitches)
        settings.push_back ({ name, analysis ? "1" : "0" });

    bool ok = true;
    for (const auto& s : settings)
        ok = set (crossover, s) && ok;
    if (! ok)
        return false;

    // The values reach the ports with the next block.
    juce::AudioBuffer<float> silence (channelsOf (crossover), block);
    silence.clear();
    juce::MidiBuffer midi;
    crossover.processBlock (silence, midi);

    for (const auto& s : settings)
        ok = readsBack (crossover, s) && ok;
    return ok && showsThreeLr4Bands (crossover, rate, block);
}
} // namespace crossover_peer
