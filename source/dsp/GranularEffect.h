#pragma once

#include <cstdint>
#include <vector>

#include "EffectDescription.h"

// One channel of the granular cloud: records into a ring and replays it as
// Hann-windowed grains, transposed and scattered.
class GranularEngine
{
public:
    static constexpr int ringSize = 88200;
    static constexpr int numGrains = 8;

    // Closest and farthest distance behind the write point a read head may use
    // and still read only audio recorded in order.
    static constexpr double minDistance = 1.0;
    static constexpr double maxDistance = ringSize - 1.0;

    struct Grain
    {
        // Double: a float position steps in coarse units high in the ring,
        // which puts transposed grains many cents off pitch.
        double pos = 0.0;
        double rate = 1.0;
        float phase = 0.0f;
        float phaseStep = 0.0f;
        float gain = 0.0f;
        // Reads left before the head would reach the write point; the grain fades out ahead of it.
        double clearance = 0.0;
        bool active = false;
    };

    void prepare();
    void release() noexcept;
    void reset() noexcept;
    float process (float x, float sampleRate, const GranularParams& p) noexcept;

    std::vector<float> ring;
    int write = 0;
    bool frozen = false;
    BuffersReady ready;
    Grain grains[numGrains];
    std::uint32_t rngState = 12345u;
    float spawnCountdown = 0.0f;

private:
    void nextRandom() noexcept;
    float uniform() const noexcept;
    void refitGrains() noexcept;
};

class GranularEffect
{
public:
    template <auto field, auto convert = fx::asKnob>
    static constexpr fx::Read grains = fx::intoGroup<&FxParams::gran, field, convert>;

    static constexpr fx::ParamRow rows[] = {
        fx::knob ("granSize", 5).reads (grains<&GranularParams::granSize>).onKnob (0, "size", "grain length", fx::Format::grainSize),
        fx::knob ("granScatter", 0).reads (grains<&GranularParams::granScatter>)
            .onKnob (1, "scatter", "how far grains spread in time and pitch"),
        fx::floating ("granPitch", 0, 48, 24).reads (grains<&GranularParams::granPitch>)
            .onKnob (2, "pitch", "grain pitch in semitones", fx::Format::grainPitch),
        fx::knob ("granMix", 5).reads (grains<&GranularParams::granMix>).onKnob (3, "mix", fx::tips::mix),
        fx::boolean ("granFreeze", false).reads (grains<&GranularParams::granFreeze, fx::flag>).on (fx::Control::toggle),
        fx::integer ("granChordMode", 0, 12, 0).switched().reads (grains<&GranularParams::granChordMode, fx::nearest>)
            .on (fx::Control::choice),
    };
    static constexpr fx::EffectDescription description { .type = fxGranular, .name = "granular", .menuId = 15, .rows = rows,
                                                         .choice = fx::Choice::chords,
                                                         .choiceTip = "tune the grains to a chord shape",
                                                         .toggleText = "freeze",
                                                         .toggleTip = "hold the captured sound and keep making grains from it" };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    // Not while the granular plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
    bool isReady() const noexcept { return granularL.ready && granularR.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    GranularEngine granularL, granularR;
};
