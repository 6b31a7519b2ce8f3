#pragma once

// Sums the bands into the output: the volume eased over 20 ms, a soft drive that comes in above
// 0 dB (eased over 5 ms), and a DC blocker. The limiter follows it.
class OutputStage
{
public:
    void prepare (double sampleRate) noexcept;
    // The next block takes its volume at once, without easing.
    void reset() noexcept;

    // Audio thread. outRight may be null for a mono bus; what comes out is always finite.
    void process (const float* const bandsLeft[3], const float* const bandsRight[3], float volumeDb,
                  float* outLeft, float* outRight, int numSamples) noexcept;

    float getDrive() const noexcept { return drive; }
    float getVolumeGain() const noexcept { return volumeGain; }

private:
    // The block with the volume settled and no drive; false, with the state untouched, when a
    // sample came out non-finite.
    bool processSettled (const float* const bandsLeft[3], const float* const bandsRight[3], float* outLeft,
                         float* outRight, int numSamples) noexcept;

    float coef5ms = 0.004f, coef20ms = 0.001f;
    float drive = 0.0f;
    float lastVolumeDb = 0.0f, volumeTarget = 1.0f, volumeGain = 1.0f;
    bool volumeReady = false;
    float dcInL = 0.0f, dcInR = 0.0f, dcOutL = 0.0f, dcOutR = 0.0f;
};
