#pragma once

#include <vector>

#include "EffectDescription.h"

// Two slowly swept taps, one per channel; the right sweep runs a quarter cycle
// ahead and inverted, which widens the image.
class ChorusEffect
{
public:
    // The longest the rings may be; they hold the deepest sweep (55 ms) at the prepared rate.
    static constexpr int ringSize = 65536;
    static int ringSizeFor (float sampleRate) noexcept;

    // The sweep reaches twice this many milliseconds.
    static constexpr float depth (float v, const fx::ParamRow&) noexcept { return v * 2.4f; }

    // "chVoices" is stored and switched, but the chorus runs two voices whatever it says.
    static constexpr fx::ParamRow rows[] = {
        fx::integer ("chVoices", 1, 8, 1).switched(),
        fx::knob ("chDetune", 0).reads (fx::into<&FxParams::chDetune, depth>)
            .onKnob (0, "spread", "detune between the two chorus voices"),
        fx::knob ("chMix", 0).reads (fx::into<&FxParams::chMix, fx::tenth>).onKnob (1, "mix", fx::tips::mix),
    };
    static constexpr fx::EffectDescription description { fxChorus, "chorus", 2, rows };

    // Preparation thread. Reallocates (and clears) the rings only when their length changes.
    void prepare (float sampleRate, int maximumBlockSize = 0);
    // Not while the chorus plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
    bool isReady() const noexcept { return ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    std::vector<float> ringL, ringR;
    int write = 0;
    int mask = 0;
    float phase[2] { 0.0f, 0.0f };   // left and right sweep, radians
    // Tests only: the rings at their longest, the reference a shortened ring must match.
    bool fullSizeRings = false;
    BuffersReady ready;
};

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

// One channel of the phaser: eight first-order allpasses with feedback. No buffers.
class PhaserEngine
{
public:
    void reset();
    float process (float x, float sampleRate, const PhaserParams& params, double bpm) noexcept;

    float x1[8] {};
    float y1[8] {};
    double phase = 0.0;   // sweep, radians
    float feedback = 0.0f;
    float randomTarget = 0.0f;
    float randomSmoothed = 0.0f;
    int randomCounter = 0;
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

class PhaserEffect : public fx::NoBuffers
{
public:
    template <auto field, auto convert = fx::asKnob>
    static constexpr fx::Read phaser = fx::intoGroup<&FxParams::phs, field, convert>;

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
