#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "EffectDescription.h"

// One channel of the stutter: records into a ring and replays the previous slice
// in eight steps gated by a pattern.
class StutterEngine
{
public:
    static constexpr int ringSize = 65536;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int numPatterns = 15;
    static constexpr int randomPattern = 15;
    static const std::uint8_t PATTERNS[numPatterns][8];

    void prepare();
    void release() noexcept;
    void reset() noexcept;
    float process (float x, float sampleRate, const StuParams& p, double bpm) noexcept;

    std::vector<float> ring;
    int write = 0;
    float sliceLength = 0.0f;
    int counter = 0;
    int sliceStart = 0;
    int pattern = -1;
    std::uint32_t rngState = 12345u;
    int lastStep = -1;
    bool lastOn = true;
    float gate = 0.0f;
    // Read by the editor without the lock; written only by the audio thread.
    std::atomic<std::uint8_t> randomMask { 170 };
    BuffersReady ready;
};

class StutterEffect
{
public:
    // Patterns 1..16 become 0..15.
    static constexpr int patternIndex (float v, const fx::ParamRow& row) noexcept
    {
        return std::clamp ((int) (v - row.min), 0, (int) (row.max - row.min));
    }

    template <auto field, auto convert = fx::asKnob>
    static constexpr fx::Read stutter = fx::intoGroup<&FxParams::stu, field, convert>;

    static constexpr fx::ParamRow rows[] = {
        fx::knob ("stuRate", 5).reads (stutter<&StuParams::stuRate>)
            .onKnob (0, "rate", "speed of the stutter steps", fx::Format::stutterRate),
        fx::integer ("stuPattern", 1, 16, 1).reads (stutter<&StuParams::stuPattern, patternIndex>)
            .onKnob (1, "pattern", "which of the 16 step patterns plays. 16 is random", fx::Format::pattern),
        fx::knob ("stuMix", 5).reads (stutter<&StuParams::stuMix>).onKnob (2, "mix", fx::tips::mix),
        fx::boolean ("stuSync", true).reads (stutter<&StuParams::stuSync, fx::flag>).on (fx::Control::modeSwitch),
    };
    static constexpr fx::EffectDescription description { .type = fxStutter, .name = "stutter", .menuId = 9, .rows = rows,
                                                         .modeSwitch = fx::SwitchKind::freeSync,
                                                         .modeSwitchTip = fx::tips::sync };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    // Not while the stutter plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
    bool isReady() const noexcept { return stutterL.ready && stutterR.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    StutterEngine stutterL, stutterR;
};
