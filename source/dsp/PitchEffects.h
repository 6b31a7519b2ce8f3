#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "FxParams.h"

// Up to four detuned, panned voices read from a shared mono ring; each voice drifts
// away from its home position and is re-centred under a short crossfade.
class DoublerEffect
{
public:
    // Ring length for a rate: a power of two holding the deepest head (13 ms plus its crossfade).
    static int ringSizeFor (float sampleRate) noexcept;

    void prepare (float sampleRate);
    // Not while the doubler plays: frees the ring; the next prepare builds it again.
    void release() noexcept;
    bool isReady() const noexcept { return dblReady; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    std::vector<float> dblRing;
    int dblWrite = 0;
    // Double precision: in float, a position near the ring's end rounds small rate offsets away.
    std::array<double, 4> dblHead {};
    std::array<double, 4> dblNewHead {};
    std::array<float, 4> dblFadeLeft {};
    std::array<bool, 4> dblHeadSet {};
    float dblEnv = 0.0f;
    BuffersReady dblReady;

private:
    float coefRate = 0.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f;
};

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
    // Set by the processor per band before prepare: longer windows suit lower bands.
    void setWindowMs (float ms) noexcept
    {
        if (std::isfinite (ms))
            harmonizer.windowMs = ms;
    }

    void prepare (float sampleRate);
    // Not while the harmonizer plays: frees the rings; the next prepare builds them again.
    void release() noexcept { harmonizer.release(); }
    bool isReady() const noexcept { return harmonizer.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    HarmonizerEngine harmonizer;
};
