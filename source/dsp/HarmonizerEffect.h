#pragma once

#include <cmath>
#include <vector>

#include "EffectDescription.h"

// Two-head delay-line pitch shifter: the rings, positions and window the splice search works on.
class DelayPitchShifter
{
public:
    // New read offset for the head faded in, found by normalised cross-correlation
    // against what the sounding head reads now.
    double findSplice (bool tooClose) const;

    std::vector<float> ringL, ringR;
    double sampleRate = 48000.0;
    // Positions run modulo size (a quarter second, which also bounds the window); the rings
    // hold only what the window lets the heads and the splice search reach, ringMask + 1 slots.
    int size = 0;
    int mask = 0;
    int ringMask = 0;
    int write = 0;
    int searchStep = 4;
    float window = 2400.0f;
    float fadeLength = 600.0f;
    float maxOffset = 2403.0f;
    // Offsets and the crossfade phase in double, so the drift per sample is not rounded.
    double offset = 1200.0;
    double spliceOffset = 1200.0;
    double fade = -1.0;

protected:
    float readCubic (const std::vector<float>& ring, double readOffset) const noexcept;
};

class HarmonizerEngine : public DelayPitchShifter
{
public:
    // Interval in whole semitones before detune: a scale step of modes 0..6, or chromatic from mode 7 on.
    static int semitones (const HarmParams& p) noexcept;

    // Ring length for a window (in samples) at a rate: the oldest sample a head or the
    // splice search reads, plus the one written now; a power of two, at most the position range.
    static int ringSizeFor (float window, double sampleRate, int positionRange) noexcept;

    // Preparation thread. Re-derives everything and clears the rings, reallocating them
    // only when their length changes.
    void prepare (double newSampleRate);
    void release() noexcept;
    void reset();
    StereoSample process (float left, float right, const HarmParams& p) noexcept;

    double ratio = 1.0;
    // The ratio of the last pitch asked for, which holds for a sub-block at least.
    float ratioFor = 0.0f;
    double ratioOfPitch = 1.0;
    double ratioCoef = 0.003;
    bool ratioSet = false;
    float windowMs = 50.0f;
    // Tests only: rings over the whole position range, the reference shortened rings must match.
    bool fullSizeRings = false;
    BuffersReady ready;
};

class HarmonizerEffect
{
public:
    template <auto field, auto convert = fx::asKnob>
    static constexpr fx::Read harmony = fx::intoGroup<&FxParams::harm, field, convert>;

    static constexpr fx::ParamRow rows[] = {
        fx::floating ("harmInterval", 0, 24, 12).reads (harmony<&HarmParams::harmInterval>)
            .onKnob (0, "interval", "pitch of the harmony, in steps of the chosen mode", fx::Format::interval),
        fx::knob ("harmDetune", 5).reads (harmony<&HarmParams::harmDetune>).onKnob (1, "detune", "fine pitch offset of the harmony"),
        fx::knob ("harmMix", 5).reads (harmony<&HarmParams::harmMix>).onKnob (2, "mix", fx::tips::mix),
        fx::integer ("harmMode", 0, 7, 0).switched().reads (harmony<&HarmParams::harmMode, fx::nearest>).on (fx::Control::choice),
    };
    static constexpr fx::EffectDescription description { .type = fxHarmonizer, .name = "harmonizer", .menuId = 8,
                                                         .rows = rows, .choice = fx::Choice::harmonizerModes,
                                                         .choiceTip = "the mode the harmony follows" };

    // Set by the processor per band before prepare: longer windows suit lower bands.
    void setWindowMs (float ms) noexcept
    {
        if (std::isfinite (ms))
            harmonizer.windowMs = ms;
    }

    void prepare (float sampleRate, int maximumBlockSize = 0);
    // Not while the harmonizer plays: frees the rings; the next prepare builds them again.
    void release() noexcept { harmonizer.release(); }
    bool isReady() const noexcept { return harmonizer.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    HarmonizerEngine harmonizer;
};
