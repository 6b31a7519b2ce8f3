#pragma once

#include "PluginProcessor.h"

// What tests and benches check inside the processor that no slice carries: its bands' DSP, its
// tables, its glide, the values its last block left, and the feeds a test writes as the audio
// thread would. The one place that reaches past the processor's slices.
struct ProcessorTestSeam
{
    using P = MultibandFXProcessor;

    static auto& bands (P& p) noexcept { return p.bands; }
    static auto& lfos (P& p) noexcept { return p.lfos; }
    static auto& lfoParams (P& p) noexcept { return p.lfoParams; }
    static auto& glide (P& p) noexcept { return p.glide; }
    static auto& slotRefs (P& p) noexcept { return p.slotRefs; }
    static auto& globalRefs (P& p) noexcept { return p.globalRefs; }
    static auto& outputStage (P& p) noexcept { return p.outputStage; }
    static auto& crossover (P& p) noexcept { return p.crossover; }
    static auto& lock (P& p) noexcept { return p.lock; }

    // The modulation table the audio thread plays.
    static auto& mods (P& p) noexcept { return p.mods; }
    static auto& numMods (P& p) noexcept { return p.numMods; }

    // The low crossover as the audio thread publishes it for the display.
    static auto& xoverLiveLM (P& p) noexcept { return p.xoverLiveLM; }
    static auto& appliedSlopeLM (P& p) noexcept { return p.appliedSlopeLM; }
    static auto& xoverRetarget (P& p) noexcept { return p.xoverRetarget; }
    static auto& sampleRate (P& p) noexcept { return p.sampleRate; }
    static auto& bpm (P& p) noexcept { return p.bpm; }
    static auto& hostPpq (P& p) noexcept { return p.hostPpq; }
    static auto& hostPlaying (P& p) noexcept { return p.hostPlaying; }
    static auto& silencedBlocks (P& p) noexcept { return p.silencedBlocks; }

    // The spectrum ring as the audio thread writes it.
    static auto& scopeRing (P& p) noexcept { return p.scopeRing; }
    static auto& scopeWritten (P& p) noexcept { return p.scopeWritten; }
    static auto& scopeRate (P& p) noexcept { return p.scopeRate; }

    static void cacheParamPointers (P& p) { p.cacheParamPointers(); }
    // What the processor's timer does: loads the responses asked for.
    static void serviceResponseRequests (P& p) { p.serviceResponseRequests(); }
    static ProcessorParams readParams (const P& p) noexcept { return p.readParams(); }
    static void updateCrossoverTargets (P& p) noexcept { p.updateCrossoverTargets(); }
    template <typename... Args>
    static float mv (const P& p, Args&&... args) noexcept { return p.mv (std::forward<Args> (args)...); }
};
