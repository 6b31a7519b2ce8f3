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
