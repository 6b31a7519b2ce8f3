/*
 * Declares the panner's parameters and its per-sample state. The rows tie each parameter to the
 * FxParams field that process reads, and the description hands those rows on together with the
 * shape choice and the free/sync switch. One LFO serves both channels, so a single process call
 * handles the pair.
 */
#pragma once

#include "EffectDescription.h"

// Moves the two channels' levels against each other with an LFO.
class PannerEffect : public fx::NoBuffers
{
public:
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("panRate", 0).reads (fx::into<&FxParams::panRate>).onKnob (0, "rate", fx::tips::rate, fx::Format::rate),
        fx::knob ("panDepth", 5).reads (fx::into<&FxParams::panDepth>).onKnob (1, "depth", fx::tips::depth),
        fx::knob ("panSpread", 5).reads (fx::into<&FxParams::panSpread>).onKnob (2, "spread", "stereo width of the movement"),
        fx::knob ("panMix", 5).reads (fx::into<&FxParams::panMix>).onKnob (3, "mix", fx::tips::mix),
        fx::integer ("panShape", 0, 5, 0).reads (fx::into<&FxParams::panShape, fx::nearest>).on (fx::Control::choice),
        fx::boolean ("panSync", false).reads (fx::into<&FxParams::panSync, fx::flag>).on (fx::Control::modeSwitch),
    };
    static constexpr fx::EffectDescription description { .type = fxPanner, .name = "panner", .menuId = 10, .rows = rows,
                                                         .choice = fx::Choice::pannerShapes,
                                                         .modeSwitch = fx::SwitchKind::freeSync,
                                                         .modeSwitchTip = fx::tips::sync, .choiceTip = fx::tips::shape,
                                                         .sharedRandom = true };

    void prepare (float, int = 0) {}
    // Phase and random walk run on across a reset, so the movement doesn't jump back to its start.
    void reset() {}   // the panner holds no audio history
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    double panPhase = 0.0;   // radians; double, as a slow rate's step is tiny
    // Used by the random shape alone: panRandom glides to this value with a 20 ms time constant,
    // which keeps the level from stepping.
    float panTarget = 0.0f;
    float panRandom = 0.0f;
    // Samples since the last random target; it stands still while another shape is chosen.
    int panCounter = 0;
};
