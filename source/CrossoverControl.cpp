/*
 * Turns the two split frequencies, their LFOs and the gliding slopes into targets for the four
 * crossover filters. updateCrossoverTargets clamps the parameters, moves them by their LFOs, keeps
 * modulated splits 50 Hz apart, publishes the live frequencies in atomics and then retargets the
 * filters, two for each split.
 */
#include "PluginProcessor.h"

namespace
{
constexpr float lnLM = 3.912023f;   // ln (4000 / 80)
constexpr float lnMH = 3.583519f;   // ln (18000 / 500)

float finiteOr (ParamPtr p, float fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const float v = p->load (std::memory_order_acquire);
    return std::isfinite (v) ? v : fallback;
}

// Moves the frequency along a logarithmic scale: 500 Hz in the 80 to 4000 Hz range, with the LFO
// at 1 and full depth, goes up half the scale to about 3536 Hz.
float modulateLog (float f, float low, float lnSpan, float lfoValue, float depth) noexcept
{
    float u = std::log (f / low) / lnSpan + lfoValue * depth * 0.5f;
    u = std::isfinite (u) ? juce::jlimit (0.0f, 1.0f, u) : 0.0f;
    return low * std::exp (lnSpan * u);
}
} // namespace

int MultibandFXProcessor::glidedSlope (const ParamRef& slope) const noexcept
{
    const float v = slope.raw != nullptr ? glided (slope) : 3.0f;
    return std::isfinite (v) ? juce::jlimit (0, 7, (int) v) : 3;
}

void MultibandFXProcessor::updateCrossoverTargets() noexcept
{
    // Written as a negation so that NaN returns too.
    if (! (sampleRate >= 1.0))
        return;

    float fLM = juce::jlimit (80.0f, 4000.0f, finiteOr (xoverLMParam, 500.0f));
    float fMH = juce::jlimit (500.0f, 18000.0f, finiteOr (xoverMHParam, 3000.0f));

    const int nLM = juce::jlimit (0, 6, xoverLfoLM.load (std::memory_order_acquire));
    const int nMH = juce::jlimit (0, 6, xoverLfoMH.load (std::memory_order_acquire));

    if (nLM >= 1)
        fLM = modulateLog (fLM, 80.0f, lnLM, lfos.lfoOut[(size_t) nLM - 1], lfos.lfoDepth[(size_t) nLM - 1]);
    if (nMH >= 1)
        fMH = modulateLog (fMH, 500.0f, lnMH, lfos.lfoOut[(size_t) nMH - 1], lfos.lfoDepth[(size_t) nMH - 1]);

    // A split moved alone gives way to the one at rest; with both moving, the upper one yields.
    // Without an LFO neither is touched.
    if (nLM >= 1 && nMH == 0)
        fLM = std::min (fLM, fMH - 50.0f);
    else if (nLM >= 1 || nMH >= 1)
        fMH = std::max (fMH, fLM + 50.0f);

    xoverLiveLM.store (fLM, std::memory_order_release);
    xoverLiveMH.store (fMH, std::memory_order_release);

    const int sLM = glidedSlope (globalRefs.slopeLM);
    const int sMH = glidedSlope (globalRefs.slopeMH);
    appliedSlopeLM = sLM;
    appliedSlopeMH = sMH;

    const auto fs = (float) sampleRate;
    crossover[0].retarget (fLM, fs, sLM);
    crossover[1].retarget (fLM, fs, sLM);
    crossover[2].retarget (fMH, fs, sMH);
    crossover[3].retarget (fMH, fs, sMH);
}
