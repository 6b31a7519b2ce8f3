#pragma once

#include <cmath>

// One channel of one two-way split. Each slope setting is a split whose two
// halves sum to an all-pass (first order for setting 0, Linkwitz-Riley above),
// and allpass() reproduces that sum, so a band that skips this split can be
// phase-matched to the two bands that went through it.
//
// Coefficients glide toward their targets by 0.005 per sample so that moves
// do not click. Coefficients and state are double: at low crossovers and high
// sample rates the sections sit so close to z = 1 that single precision
// neither settles on its target nor keeps the pass band at unity.
class CrossoverFilter
{
public:
    static constexpr int maxStages = 4;
    static constexpr int maxAllpassStages = 2;
    static constexpr int numSettings = 8;
    static constexpr double glideRate = 0.005;
    static constexpr int settleSteps = 2000;

    // Direct-form I. A new section is a pass-through.
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        double b0t = 1.0, b1t = 0.0, b2t = 0.0, a1t = 0.0, a2t = 0.0;
        // Cleared once a glide step leaves every coefficient as it was: the next steps would too,
        // until the targets or coefficients are written again (which sets it).
        bool gliding = true;

        double process (double x) noexcept
        {
            if (gliding)
            {
                const double n0 = b0 + (b0t - b0) * glideRate;
                const double n1 = b1 + (b1t - b1) * glideRate;
                const double n2 = b2 + (b2t - b2) * glideRate;
                const double m1 = a1 + (a1t - a1) * glideRate;
                const double m2 = a2 + (a2t - a2) * glideRate;
                // NaN compares unequal, so a poisoned coefficient keeps gliding as before.
                gliding = n0 != b0 || n1 != b1 || n2 != b2 || m1 != a1 || m2 != a2;
                b0 = n0;
                b1 = n1;
                b2 = n2;
                a1 = m1;
                a2 = m2;
            }

            const double sum = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            const double y = std::abs (sum) < 1.0e-30 ? 0.0 : sum; // a decaying tail would go subnormal
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // Sections per chain for a slope setting 0..7 (clamped).
    static int stagesForSetting (int setting) noexcept;
    static int allpassStagesForSetting (int setting) noexcept;

    // Builds the split at once: sets the targets, settles, snaps the sections
    // in use onto their targets and clears all state.
    void prepare (double frequency, double sampleRate, int setting) noexcept;

    // Sets the stage counts and the targets of the sections in use, nothing
    // else; the per-sample glide does the rest. A non-finite or non-positive
    // frequency or a sample rate below 1 is ignored (returns false).
    bool retarget (double frequency, double sampleRate, int setting) noexcept;

    float lowpass (float x) noexcept { return (float) run (lowSections, stages, x); }
    float highpass (float x) noexcept { return (float) run (highSections, stages, x); }

    // The sum of this split's two halves, with its own state.
    float allpass (float x) noexcept { return (float) run (allpassSections, allpassStages, x); }

    // Block forms of the same arithmetic, for blocks of at most maxBlock samples: each chain runs
    // section by section over the block, both channels' sections side by side in one vector. The
    // output equals, bit for bit, that of the per-sample calls. splitPair gives each channel's lowpass and highpass of its input;
    // allpassPair runs both channels' allpass in place.
    static constexpr int maxBlock = 64;
    static void splitPair (CrossoverFilter& left, CrossoverFilter& right, const float* inL, const float* inR,
                           float* lowL, float* lowR, float* highL, float* highR, int n) noexcept;
    static void allpassPair (CrossoverFilter& left, CrossoverFilter& right, float* l, float* r, int n) noexcept;
    // allpassPair of ap and splitPair of in in one pass, with the same outputs; the two chains
    // overlap, which matters when the block loop would otherwise wait on each in turn.
    static void splitPairWithAllpass (CrossoverFilter& left, CrossoverFilter& right, const float* inL, const float* inR,
                                      float* lowL, float* lowR, float* highL, float* highR, float* apL, float* apR,
                                      int n) noexcept;

    // The block loop's guard, over the sections in use: inputs are sanitised, so this only trips
    // if something outside the filter wrote garbage into it.
    bool isFinite() const noexcept;
    void clearState() noexcept;

    int getStages() const noexcept { return stages; }
    int getAllpassStages() const noexcept { return allpassStages; }
    int getSetting() const noexcept { return setting; }
    const Section& getLowpassSection (int i) const noexcept { return lowSections[i]; }
    const Section& getHighpassSection (int i) const noexcept { return highSections[i]; }
    const Section& getAllpassSection (int i) const noexcept { return allpassSections[i]; }

private:
    // Both filters have the same sections in use and none of them glides.
    static bool pairAtRest (const CrossoverFilter& left, const CrossoverFilter& right, bool withAllpass) noexcept;

    static double run (Section* chain, int count, float input) noexcept
    {
        // A non-finite sample would stay in the recursion for good.
        double x = std::isfinite (input) ? (double) input : 0.0;
        for (int k = 0; k < count; ++k)
            x = chain[k].process (x);
        return x;
    }

    Section lowSections[maxStages];
    Section highSections[maxStages];
    Section allpassSections[maxAllpassStages];
    int stages = 1;
    int allpassStages = 0;
    int setting = -1;
};
