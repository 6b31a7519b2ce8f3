// Feeds arbitrary bytes to the WAV reader of user impulse responses, then converts what it
// accepts to the processing rate as the loader does: whatever a user's folder holds, the
// reader stays inside the image, agrees with its own chunk walk, and the conversion gives a
// response of the expected length with finite samples.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/ResponseRate.h"
#include "dsp/WavReader.h"

namespace
{
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto format = vantle::dsp::readWavFormat (data, size);
    vantle::dsp::WavData wav;
    const bool parsed = vantle::dsp::parseWav (data, size, wav);
    check (parsed == format.has_value());
    if (! parsed)
        return 0;

    check (format->channels >= 1 && (format->bitsPerSample == 16 || format->bitsPerSample == 24));
    const auto frameBytes = (std::uint64_t) format->channels * (std::uint64_t) (format->bitsPerSample / 8);
    check (format->dataOffset + format->frames * frameBytes <= size);
    check (wav.left.size() == format->frames && wav.right.size() == format->frames);
    check (wav.sampleRate == format->sampleRate);
    for (std::size_t i = 0; i < wav.left.size(); ++i)
        check (wav.left[i] >= -1.0f && wav.left[i] < 1.0f && wav.right[i] >= -1.0f && wav.right[i] < 1.0f);

    // The loader's range of rates a file may name; the output kept small so each run stays quick.
    const double rate = wav.sampleRate, target = 48000.0;
    if (wav.left.empty() || rate < 1000.0 || rate > 768000.0 || (double) wav.left.size() * target / rate > 65536.0)
        return 0;

    juce::AudioBuffer<float> ir (2, (int) wav.left.size());
    ir.copyFrom (0, 0, wav.left.data(), (int) wav.left.size());
    ir.copyFrom (1, 0, wav.right.data(), (int) wav.right.size());
    const auto converted = vantle::dsp::convertResponseRate (ir, rate, target);
    check (converted.getNumChannels() == 2);
    check (converted.getNumSamples() == (int) std::fmax (1.0, std::round ((double) wav.left.size() * target / rate)));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < converted.getNumSamples(); ++i)
            check (std::isfinite (converted.getSample (c, i)));
    return 0;
}
