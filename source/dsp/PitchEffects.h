#pragma once

#include <array>
#include <vector>

#include "FxParams.h"

// Up to four detuned, panned voices read from a shared mono ring; each voice drifts
// away from its home position and is re-centred under a short crossfade.
class DoublerEffect
{
public:
    static constexpr int ringSize = 131072;

    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    std::vector<float> dblRing;
    int dblWrite = 0;
    std::array<float, 4> dblHead {};
    std::array<float, 4> dblNewHead {};
    std::array<float, 4> dblFadeLeft {};
    std::array<bool, 4> dblHeadSet {};
    float dblEnv = 0.0f;
    bool dblReady = false;
};

// Two-head delay-line pitch shifter: the rings, positions and window the splice search works on.
class DelayPitchShifter
{
public:
    // New read offset for the head faded in, found by normalised cross-correlation
    // against what the sounding head reads now.
    float findSplice (bool tooClose) const;

    std::vector<float> ringL, ringR;
    double sampleRate = 48000.0;
    int size = 0;
    int mask = 0;
    int write = 0;
    int searchStep = 4;
    float window = 2400.0f;
    float fadeLength = 600.0f;
    float maxOffset = 2403.0f;
    float offset = 1200.0f;
    float spliceOffset = 1200.0f;
    float fade = -1.0f;

protected:
    float readCubic (const std::vector<float>& ring, float readOffset) const noexcept;
};

class HarmonizerEngine : public DelayPitchShifter
{
public:
    // Interval in whole semitones before detune: a scale step of modes 0..6, or chromatic from mode 7 on.
    static int semitones (const HarmParams& p) noexcept;

    void prepare (double newSampleRate);
    void reset();
    StereoSample process (float left, float right, const HarmParams& p) noexcept;

    float ratio = 1.0f;
    float ratioCoef = 0.003f;
    bool ratioSet = false;
    float windowMs = 50.0f;
    bool ready = false;
};

class HarmonizerEffect
{
public:
    // Set by the processor per band before prepare: longer windows suit lower bands.
    void setWindowMs (float ms) noexcept { harmonizer.windowMs = ms; }

    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    HarmonizerEngine harmonizer;
};
