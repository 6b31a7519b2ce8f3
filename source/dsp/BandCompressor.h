#pragma once

// A band's compressor: an RMS detector over 20 ms, 4:1 above the threshold, 1 ms attack and
// 100 ms release, keyed by the band itself or by the sidechain.
class BandCompressor
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept
    {
        compPower = 0.0f;
        compGain = 1.0f;
    }

    // Audio thread. Compresses the listed samples of the band in place; with no key, the band
    // keys itself. The key's right may be its left for a mono sidechain.
    void process (float* left, float* right, const int* indices, int count, const float* keyLeft,
                  const float* keyRight, float thresholdDb, float makeupGain) noexcept;

    float getGain() const noexcept { return compGain; }

private:
    float detectorCoef = 0.0f, attackCoef = 0.0f, releaseCoef = 0.0f;
    float compPower = 0.0f;
    float compGain = 1.0f;
};
