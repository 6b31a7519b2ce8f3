#pragma once

#include <vector>

#include "EffectDescription.h"

// Stereo echo with a smoothed time, a slow time modulation and a low-passed
// feedback path; its loop mode replays the last delay-length of audio.
class DelayEngine
{
public:
    // Positions run modulo ringSize whatever the rings' length; the rings hold the longest
    // time plus the deepest modulation at the prepared rate (a power of two, at most ringSize).
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;
    static int ringSizeFor (float sampleRate) noexcept;

    // Preparation thread. Reallocates (and clears) the rings only when their length changes.
    void prepare (float sampleRate);
    void release() noexcept;
    void reset() noexcept;
    StereoSample process (float left, float right, float sampleRate, const FxParams& p) noexcept;

    std::vector<float> ringL, ringR;
    int mask = 0;   // of the rings as allocated
    // Tests only: the rings at their longest, the reference a shortened ring must match.
    bool fullSizeRings = false;
    int write = 0;
    float modPhase = 0.0f;
    // Glide and loop positions are double: in float the glide stalls short of long
    // times and the loop's read step is quantised high in the ring (audibly flat).
    double time = 0.0;
    double loopPos = 0.0;
    double loopLen = 0.0;
    double loopStart = 0.0;
    float loopTime = 5.0f;
    float lowpassL = 0.0f, lowpassR = 0.0f;
    bool looping = false;
    BuffersReady ready;
};

class DelayEffect
{
public:
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("dlyTime", 0).reads (fx::into<&FxParams::dlyTime>).onKnob (0, "time", "delay time"),
        fx::knob ("dlyFb", 0).reads (fx::into<&FxParams::dlyFb, fx::tenth>)
            .onKnob (1, "feedback", "how much of the delay feeds back into itself"),
        fx::knob ("dlyMod", 0).reads (fx::into<&FxParams::dlyMod, fx::tenth>).onKnob (2, "mod", "pitch wobble on the repeats"),
        fx::knob ("dlyMix", 0).reads (fx::into<&FxParams::dlyMix, fx::tenth>).onKnob (3, "mix", fx::tips::mix),
        fx::boolean ("dlyLoop", false).reads (fx::into<&FxParams::dlyLoop, fx::flag>).on (fx::Control::toggle),
    };
    static constexpr fx::EffectDescription description { .type = fxDelay, .name = "delay", .menuId = 5, .rows = rows,
                                                         .toggleText = "loop",
                                                         .toggleTip = "hold what is in the delay and loop it" };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    // Not while the effect plays: frees the rings; the next prepare builds them again.
    void release() noexcept { engine.release(); }
    bool isReady() const noexcept { return engine.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    DelayEngine engine;
};
