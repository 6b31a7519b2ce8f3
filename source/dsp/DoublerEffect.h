#pragma once

#include <array>
#include <vector>

#include "EffectDescription.h"

// Up to four detuned, panned voices read from a shared mono ring; each voice drifts
// away from its home position and is re-centred under a short crossfade.
class DoublerEffect
{
public:
    // Ring length for a rate: a power of two holding the deepest head (13 ms plus its crossfade).
    static int ringSizeFor (float sampleRate) noexcept;

    // Gain, pan and detune come once for each of the four voices.
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("dblGain", 0).voice().reads (fx::intoVoice<&FxParams::dblGain>).onKnob (0, "gain", "level of this voice"),
        fx::knob ("dblPan", 5).voice().reads (fx::intoVoice<&FxParams::dblPan>).onKnob (1, "pan", "position of this voice"),
        fx::knob ("dblDet", 5).voice().reads (fx::intoVoice<&FxParams::dblDet>).onKnob (2, "detune", "pitch offset of this voice"),
        fx::knob ("dblMix", 5).reads (fx::into<&FxParams::dblMix>).onKnob (3, "mix", fx::tips::mix),
    };
    static constexpr fx::EffectDescription description { .type = fxDoubler, .name = "doubler", .menuId = 7, .rows = rows,
                                                         .modeSwitch = fx::SwitchKind::doublerVoice,
                                                         .modeSwitchTip = "which of the four voices the knobs edit" };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    // Not while the doubler plays: frees the ring; the next prepare builds it again.
    void release() noexcept;
    bool isReady() const noexcept { return dblReady; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    std::vector<float> dblRing;
    int dblWrite = 0;
    // Double precision: in float, a position near the ring's end rounds small rate offsets away.
    std::array<double, 4> dblHead {};
    std::array<double, 4> dblNewHead {};
    std::array<float, 4> dblFadeLeft {};
    std::array<bool, 4> dblHeadSet {};
    float dblEnv = 0.0f;
    BuffersReady dblReady;

private:
    float coefRate = 0.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f;
};
