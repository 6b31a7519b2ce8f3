#pragma once

#include <vector>

#include "EffectDescription.h"

// One channel of the flanger: a short swept delay with feedback.
class FlangerEngine
{
public:
    // The longest the ring may be; it holds the deepest sweep (6.5 ms) at the prepared rate.
    static constexpr int ringSize = 8192;
    static int ringSizeFor (float sampleRate) noexcept;

    // Preparation thread. Reallocates (and clears) the ring only when its length changes.
    void prepare (float sampleRate);
    // Without a rate: the longest ring, which serves any rate.
    void prepare();
    void release() noexcept;
    void reset();
    float process (float x, float sampleRate, const FlangerParams& params, double bpm) noexcept;

    std::vector<float> ring;
    int write = 0;
    int mask = 0;
    // Tests only: the ring at its longest, the reference a shortened ring must match.
    bool fullSizeRing = false;
    double phase = 0.0;   // sweep, radians
    float randomTarget = 0.0f;
    float randomSmoothed = 0.0f;
    int randomCounter = 0;
    BuffersReady ready;
};

class FlangerEffect
{
public:
    template <auto field, auto convert = fx::asKnob>
    static constexpr fx::Read flanger = fx::intoGroup<&FxParams::flng, field, convert>;

    static constexpr fx::ParamRow rows[] = {
        fx::knob ("flngRate", 0).reads (flanger<&FlangerParams::flngRate>).onKnob (0, "rate", fx::tips::rate, fx::Format::rate),
        fx::knob ("flngDepth", 5).reads (flanger<&FlangerParams::flngDepth>).onKnob (1, "depth", fx::tips::depth),
        fx::knob ("flngFeedback", 5).reads (flanger<&FlangerParams::flngFeedback>)
            .onKnob (2, "feedback", "how much of the flanged sound feeds back. centre is none", fx::Format::feedback),
        fx::knob ("flngMix", 5).reads (flanger<&FlangerParams::flngMix>).onKnob (3, "mix", fx::tips::mix),
        fx::integer ("flngShape", 0, 5, 0).reads (flanger<&FlangerParams::flngShape, fx::nearest>).on (fx::Control::choice),
        fx::boolean ("flngSync", false).reads (flanger<&FlangerParams::flngSync, fx::flag>).on (fx::Control::modeSwitch),
    };
    static constexpr fx::EffectDescription description { .type = fxFlanger, .name = "flanger", .menuId = 13, .rows = rows,
                                                         .choice = fx::Choice::sweepShapes,
                                                         .modeSwitch = fx::SwitchKind::freeSync,
                                                         .modeSwitchTip = fx::tips::sync, .choiceTip = fx::tips::shape,
                                                         .sharedRandom = true };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    // Not while the flanger plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
    bool isReady() const noexcept { return flangerL.ready && flangerR.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    FlangerEngine flangerL, flangerR;
};
