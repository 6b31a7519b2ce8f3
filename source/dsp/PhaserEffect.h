/*
 * Declares the phaser as two independent mono engines behind one stereo effect. The rows route
 * each parameter into the phs group of FxParams, and process hands that same group to both
 * engines. Each engine keeps its own filter history and sweep state, so the left and right must
 * each be run once per sample to stay in step.
 */
#pragma once

#include "EffectDescription.h"

// One channel of the phaser: eight first-order allpasses with feedback. No buffers.
class PhaserEngine
{
public:
    void reset();
    float process (float x, float sampleRate, const PhaserParams& params, double bpm) noexcept;

    // Last input and last output of each allpass stage, indexed in the order the signal passes
    // through them.
    float x1[8] {};
    float y1[8] {};
    double phase = 0.0;   // sweep, radians
    // The last stage's output from the previous sample, stored before the resonance gain is
    // applied, so a change of that setting acts at once.
    float feedback = 0.0f;
    float randomTarget = 0.0f;
    float randomSmoothed = 0.0f;
    int randomCounter = 0;
};

class PhaserEffect : public fx::NoBuffers
{
public:
    // Shorthand for rows whose target lies inside the nested phs struct rather than directly in
    // FxParams; the converter defaults to the knob one.
    template <auto field, auto convert = fx::asKnob>
    static constexpr fx::Read phaser = fx::intoGroup<&FxParams::phs, field, convert>;

    // phsRate serves twice: as the sweep's rate, and in manual mode as the fixed corner frequency,
    // hence its alternative label.
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("phsRate", 0).reads (phaser<&PhaserParams::phsRate>).onKnob (0, "rate", fx::tips::rate, fx::Format::phaserRate)
            .alternative ("freq", "where the notches sit in manual mode"),
        fx::knob ("phsDepth", 7).reads (phaser<&PhaserParams::phsDepth>).onKnob (1, "depth", fx::tips::depth),
        fx::knob ("phsFeedback", 5).reads (phaser<&PhaserParams::phsFeedback>).onKnob (2, "resonance", "emphasis at the notches"),
        fx::knob ("phsMix", 5).reads (phaser<&PhaserParams::phsMix>).onKnob (3, "mix", fx::tips::mix),
        fx::integer ("phsShape", 0, 5, 0).reads (phaser<&PhaserParams::phsShape, fx::nearest>).on (fx::Control::choice),
        fx::boolean ("phsSync", false).reads (phaser<&PhaserParams::phsSync, fx::flag>).on (fx::Control::modeSwitch),
        fx::boolean ("phsManual", false).reads (phaser<&PhaserParams::phsManual, fx::flag>).on (fx::Control::manualSwitch),
    };
    static constexpr fx::EffectDescription description { .type = fxPhaser, .name = "phaser", .menuId = 14, .rows = rows,
                                                         .choice = fx::Choice::sweepShapes,
                                                         .modeSwitch = fx::SwitchKind::freeSync,
                                                         .modeSwitchTip = fx::tips::sync, .choiceTip = fx::tips::shape,
                                                         .sharedRandom = true };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    PhaserEngine phaserL, phaserR;
};
