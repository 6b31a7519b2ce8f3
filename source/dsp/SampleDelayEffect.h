#pragma once

#include <vector>

#include "EffectDescription.h"

// Delays each channel by its own smoothed time, without feedback.
class SampleDelayEngine
{
public:
    // The longest the rings may be; they hold the 250 ms of the knobs' top at the prepared rate.
    static constexpr int ringSize = 22050;
    static int ringSizeFor (float sampleRate) noexcept;

    // Preparation thread. Reallocates (and clears) the rings only when their length changes.
    void prepare (float sampleRate);
    void release() noexcept;
    void reset() noexcept;
    StereoSample process (float left, float right, float sampleRate, const FxParams& p) noexcept;

    std::vector<float> ringL, ringR;
    int size = 0;   // of the rings as allocated
    // Tests only: the rings at their longest, the reference a shortened ring must match.
    bool fullSizeRings = false;
    int write = 0;
    // Double, so that a settled glide lands on its target sample exactly.
    double delayL = 0.0, delayR = 0.0;
    BuffersReady ready;
};

class SampleDelayEffect
{
public:
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("sdelayL", 0).reads (fx::into<&FxParams::sdelayL>)
            .onKnob (0, "left ms", "delay on the left channel", fx::Format::delay),
        fx::knob ("sdelayR", 0).reads (fx::into<&FxParams::sdelayR>)
            .onKnob (1, "right ms", "delay on the right channel", fx::Format::delay),
        fx::knob ("sdelayMix", 10).reads (fx::into<&FxParams::sdelayMix>).onKnob (2, "mix", fx::tips::mix),
    };
    static constexpr fx::EffectDescription description { fxSampleDelay, "sample delay", 12, rows };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    // Not while the effect plays: frees the rings; the next prepare builds them again.
    void release() noexcept { engine.release(); }
    bool isReady() const noexcept { return engine.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    SampleDelayEngine engine;
};
