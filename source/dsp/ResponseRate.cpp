#include "ResponseRate.h"

#if KESTRUNE_SOXR
 #include <soxr.h>
#endif

#include <algorithm>
#include <cmath>

namespace vantle::dsp
{
namespace
{
#if KESTRUNE_SOXR
// soxr's very high quality, linear phase: its output starts at the input's time zero, and the
// 28-bit filter is flat to within hundredths of a decibel up to 91 % of the lower band.
bool convertChannel (const float* in, int numIn, float* out, int numOut, double fromRate, double toRate)
{
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto runtime = soxr_runtime_spec (1);
    std::size_t done = 0;

    if (soxr_oneshot (fromRate, toRate, 1, in, (std::size_t) numIn, nullptr, out, (std::size_t) numOut, &done,
                      &io, &quality, &runtime) != nullptr)
        return false;

    std::fill (out + std::min ((std::size_t) numOut, done), out + numOut, 0.0f);
    return true;
}
#else
// Without soxr (Apple): JUCE's windowed sinc upwards.
bool interpolate (const float* in, int numIn, float* out, int numOut, double fromRate, double toRate)
{
    juce::WindowedSincInterpolator sinc;
    const auto latency = (int) juce::WindowedSincInterpolator::getBaseLatency();

    // The input runs on past its end into silence, so that the last taps ring out.
    std::vector<float> padded ((size_t) numIn + (size_t) (2 * latency) + 2, 0.0f);
    std::copy (in, in + numIn, padded.begin());

    // One to one through the filter's delay first: output sample 0 then reads input time 0.
    std::vector<float> warmUp ((size_t) latency);
    const int used = sinc.process (1.0, padded.data(), warmUp.data(), latency);
    sinc.process (fromRate / toRate, padded.data() + used, out, numOut, (int) padded.size() - used, 0);
    return true;
}

// JUCE's interpolators keep the input's band, which downwards would fold the top back into the
// output: there a Blackman-windowed sinc at the output's band, 24 zero crossings a side. At
// 48 kHz it is flat to 20 kHz, and what it lets through above 24 kHz folds back above 20 kHz.
bool decimate (const float* in, int numIn, float* out, int numOut, double fromRate, double toRate)
{
    const double ratio = fromRate / toRate, reach = 24.0 * ratio;
    const auto pi = juce::MathConstants<double>::pi;

    for (int m = 0; m < numOut; ++m)
    {
        const double centre = m * ratio;
        const int first = std::max (0, (int) std::ceil (centre - reach)), last = std::min (numIn - 1, (int) std::floor (centre + reach));
        double sum = 0.0;
        for (int n = first; n <= last; ++n)
        {
            const double t = (n - centre) / ratio, u = (n - centre) / reach;
            const double sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
            sum += in[n] * sinc * (0.42 + 0.5 * std::cos (pi * u) + 0.08 * std::cos (2.0 * pi * u));
        }
        out[m] = (float) (sum / ratio);
    }
    return true;
}

bool convertChannel (const float* in, int numIn, float* out, int numOut, double fromRate, double toRate)
{
    return toRate > fromRate ? interpolate (in, numIn, out, numOut, fromRate, toRate)
                             : decimate (in, numIn, out, numOut, fromRate, toRate);
}
#endif
} // namespace

juce::AudioBuffer<float> convertResponseRate (const juce::AudioBuffer<float>& ir, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return ir;
    if (! (fromRate > 0.0 && toRate > 0.0) || ir.getNumSamples() < 1)
        return {};

    const auto length = (int) std::max (1.0, std::round (ir.getNumSamples() * toRate / fromRate));
    juce::AudioBuffer<float> out (ir.getNumChannels(), length);

    for (int c = 0; c < ir.getNumChannels(); ++c)
        if (! convertChannel (ir.getReadPointer (c), ir.getNumSamples(), out.getWritePointer (c), length, fromRate, toRate))
            return {};

    // A convolution sums one product per sample: more samples a second, each weighs less.
    out.applyGain ((float) (fromRate / toRate));
    return out;
}

juce::AudioBuffer<float> resampleAsJuceLoader (const juce::AudioBuffer<float>& ir, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return ir;

    const auto ratio = fromRate / toRate;
    juce::AudioBuffer<float> source (ir);
    juce::MemoryAudioSource memory (source, false);
    juce::ResamplingAudioSource resampler (&memory, false, ir.getNumChannels());
    const auto length = juce::roundToInt (juce::jmax (1.0, ir.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, fromRate);

    juce::AudioBuffer<float> out (ir.getNumChannels(), length);
    resampler.getNextAudioBlock ({ &out, 0, length });
    return out;
}
} // namespace vantle::dsp
