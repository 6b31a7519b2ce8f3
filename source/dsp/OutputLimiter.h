#pragma once

#include <cmath>

// Stereo-linked peak limiter: unity gain below the threshold, instant attack so the
// ceiling holds without look-ahead, exponential release.
class OutputLimiter
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept { gain = 1.0f; }

    void setThresholdDb (float db) noexcept { threshold = std::pow (10.0f, db / 20.0f); }
    void setReleaseMs (float ms) noexcept;

    // Audio thread. right may be null for a mono bus.
    void process (float* left, float* right, int numSamples) noexcept;

    float getGain() const noexcept { return gain; }
    float getThreshold() const noexcept { return threshold; }

private:
    bool passesUnchanged (const float* left, const float* right, int numSamples) const noexcept;

    double sampleRate = 44100.0;
    float threshold = 0.8912509f;   // -1 dB
    float releaseMs = 100.0f;
    float releaseCoef = 0.0f;
    float gain = 1.0f;
};
