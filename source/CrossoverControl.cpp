/*
 * Works out where the two band splits sit now and hands that to the four crossover objects. Each
 * call reads the stored parameters, applies any assigned LFO, keeps modulated splits apart,
 * publishes both frequencies in atomics, then retargets the crossovers with the current slopes.
 */
#include "PluginProcessor.h"

namespace
{
const float lnLM = (float) std::log ((double) params::xoverLMRow.max / params::xoverLMRow.min);
const float lnMH = (float) std::log ((double) params::xoverMHRow.max / params::xoverMHRow.min);

float finiteOr (ParamPtr p, float fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const float v = p->load (std::memory_order_acquire);
    return std::isfinite (v) ? v : fallback;
}

float modulateLog (float f, float low, float lnSpan, float lfoValue, float depth) noexcept
{
    // The offset is added on a log scale, so equal LFO swings give equal frequency ratios. With
    // low 100 and a span of ln 100, 1000 Hz is u = 0.5; lfoValue 0.5 at depth 1 adds 0.25, giving
    // about 3162 Hz.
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
    // Negated so that a NaN rate returns here too.
    if (! (sampleRate >= 1.0))
        return;

    constexpr auto& lm = params::xoverLMRow;
    constexpr auto& mh = params::xoverMHRow;
    float fLM = juce::jlimit (lm.min, lm.max, finiteOr (xoverLMParam, lm.def));
    float fMH = juce::jlimit (mh.min, mh.max, finiteOr (xoverMHParam, mh.def));

    const int nLM = juce::jlimit (0, 6, xoverLfoLM.load (std::memory_order_acquire));
    const int nMH = juce::jlimit (0, 6, xoverLfoMH.load (std::memory_order_acquire));

    if (nLM >= 1)
        fLM = modulateLog (fLM, lm.min, lnLM, lfos.lfoOut[(size_t) nLM - 1], lfos.lfoDepth[(size_t) nLM - 1]);
    if (nMH >= 1)
        fMH = modulateLog (fMH, mh.min, lnMH, lfos.lfoOut[(size_t) nMH - 1], lfos.lfoDepth[(size_t) nMH - 1]);

    // When only LM is modulated, LM gives way; if MH is modulated, MH is pushed up instead. With
    // no LFO assigned, both stay as clamped.
    if (nLM >= 1 && nMH == 0)
        fLM = std::min (fLM, fMH - params::xoverMinGapHz);
    else if (nLM >= 1 || nMH >= 1)
        fMH = std::max (fMH, fLM + params::xoverMinGapHz);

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
