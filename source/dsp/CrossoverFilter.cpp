#include "CrossoverFilter.h"

#include <algorithm>
#include <iterator>
#include <numbers>

namespace
{
using Section = CrossoverFilter::Section;

// Section layout of each setting. Quality 0 marks a first-order section.
// Linkwitz-Riley 2N is a Butterworth-N squared; its halves sum to the
// Butterworth-N all-pass when the high half carries (-1)^N.
struct SettingShape
{
    int stages;
    double q[CrossoverFilter::maxStages];
    bool invertHigh;
    int allpassStages;
    double allpassQ[CrossoverFilter::maxAllpassStages];
};

constexpr double qB2 = 0.70710678118654752;  // Butterworth 2
constexpr double qB4a = 0.54119610014619698; // Butterworth 4, 1 / (2 cos (pi/8))
constexpr double qB4b = 1.30656296487637653; // Butterworth 4, 1 / (2 cos (3 pi/8))

constexpr SettingShape shapes[CrossoverFilter::numSettings] = {
    { 1, { 0.0 }, false, 0, {} },                              // 6 dB/oct, halves sum to 1
    { 1, { 0.5 }, true, 1, { 0.0 } },                          // LR 12
    { 1, { 0.5 }, true, 1, { 0.0 } },                          // LR 12
    { 2, { qB2, qB2 }, false, 1, { qB2 } },                    // LR 24
    { 2, { qB2, qB2 }, false, 1, { qB2 } },                    // LR 24
    { 3, { 0.5, 1.0, 1.0 }, true, 2, { 0.0, 1.0 } },           // LR 36
    { 3, { 0.5, 1.0, 1.0 }, true, 2, { 0.0, 1.0 } },           // LR 36
    { 4, { qB4a, qB4b, qB4a, qB4b }, false, 2, { qB4a, qB4b } } // LR 48
};

const SettingShape& shapeFor (int setting) noexcept
{
    return shapes[std::clamp (setting, 0, CrossoverFilter::numSettings - 1)];
}

void setTargets (Section& s, double b0, double b1, double b2, double a1, double a2) noexcept
{
    s.b0t = b0;
    s.b1t = b1;
    s.b2t = b2;
    s.a1t = a1;
    s.a2t = a2;
    s.gliding = true;
}

// Bilinear transform with the frequency prewarped (the audio-cookbook forms).
struct Warp
{
    double c, s, t; // cos w0, sin w0, tan (w0 / 2)
};

void setLowpass (Section& sec, const Warp& w, double q) noexcept
{
    if (q <= 0.0)
    {
        const double k = 1.0 / (1.0 + w.t);
        setTargets (sec, w.t * k, w.t * k, 0.0, (w.t - 1.0) * k, 0.0);
        return;
    }

    const double alpha = w.s / (2.0 * q);
    const double k = 1.0 / (1.0 + alpha);
    setTargets (sec, (1.0 - w.c) * 0.5 * k, (1.0 - w.c) * k, (1.0 - w.c) * 0.5 * k, -2.0 * w.c * k, (1.0 - alpha) * k);
}

void setHighpass (Section& sec, const Warp& w, double q, double sign) noexcept
{
    if (q <= 0.0)
    {
        const double k = 1.0 / (1.0 + w.t);
        setTargets (sec, sign * k, -sign * k, 0.0, (w.t - 1.0) * k, 0.0);
        return;
    }

    const double alpha = w.s / (2.0 * q);
    const double k = 1.0 / (1.0 + alpha);
    const double g = sign * (1.0 + w.c) * k;
    setTargets (sec, g * 0.5, -g, g * 0.5, -2.0 * w.c * k, (1.0 - alpha) * k);
}

void setAllpass (Section& sec, const Warp& w, double q) noexcept
{
    if (q <= 0.0)
    {
        const double a = (w.t - 1.0) / (w.t + 1.0);
        setTargets (sec, a, 1.0, 0.0, a, 0.0);
        return;
    }

    const double alpha = w.s / (2.0 * q);
    const double k = 1.0 / (1.0 + alpha);
    setTargets (sec, (1.0 - alpha) * k, -2.0 * w.c * k, 1.0, -2.0 * w.c * k, (1.0 - alpha) * k);
}
} // namespace

int CrossoverFilter::stagesForSetting (int s) noexcept
{
    return shapeFor (s).stages;
}

int CrossoverFilter::allpassStagesForSetting (int s) noexcept
{
    return shapeFor (s).allpassStages;
}

bool CrossoverFilter::retarget (double frequency, double sampleRate, int newSetting) noexcept
{
    if (! std::isfinite (frequency) || ! std::isfinite (sampleRate) || frequency <= 0.0 || sampleRate < 1.0)
        return false;

    // Past Nyquist the prewarp folds over and the sections go unstable.
    const double f = std::clamp (frequency, 1.0, 0.49 * sampleRate);
    const double w0 = 2.0 * std::numbers::pi * f / sampleRate;
    const Warp w { std::cos (w0), std::sin (w0), std::tan (0.5 * w0) };

    const auto& shape = shapeFor (newSetting);
    setting = std::clamp (newSetting, 0, numSettings - 1);
    stages = shape.stages;
    allpassStages = shape.allpassStages;

    for (int k = 0; k < stages; ++k)
    {
        setLowpass (lowSections[k], w, shape.q[k]);
        setHighpass (highSections[k], w, shape.q[k], (k == 0 && shape.invertHigh) ? -1.0 : 1.0);
    }

    for (int k = 0; k < allpassStages; ++k)
        setAllpass (allpassSections[k], w, shape.allpassQ[k]);

    return true;
}

void CrossoverFilter::prepare (double frequency, double sampleRate, int newSetting) noexcept
{
    retarget (frequency, sampleRate, newSetting);

    for (int i = 0; i < settleSteps; ++i)
    {
        run (lowSections, stages, 0.0f);
        run (highSections, stages, 0.0f);
        run (allpassSections, allpassStages, 0.0f);
    }

    // The settle leaves 0.995^2000 of the way to go, which near z = 1 is far
    // more than the sections' distance from it: land on the targets exactly.
    const auto snap = [] (Section& s) {
        s.b0 = s.b0t;
        s.b1 = s.b1t;
        s.b2 = s.b2t;
        s.a1 = s.a1t;
        s.a2 = s.a2t;
        s.gliding = true;
    };
    std::for_each (lowSections, lowSections + stages, snap);
    std::for_each (highSections, highSections + stages, snap);
    std::for_each (allpassSections, allpassSections + allpassStages, snap);

    clearState();
}

bool CrossoverFilter::isFinite() const noexcept
{
    const auto finite = [] (const Section& s) {
        return std::isfinite (s.x1) && std::isfinite (s.x2) && std::isfinite (s.y1) && std::isfinite (s.y2)
               && std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)
               && std::isfinite (s.a1) && std::isfinite (s.a2);
    };

    return std::all_of (std::begin (lowSections), std::end (lowSections), finite)
           && std::all_of (std::begin (highSections), std::end (highSections), finite)
           && std::all_of (std::begin (allpassSections), std::end (allpassSections), finite);
}

void CrossoverFilter::clearState() noexcept
{
    const auto clear = [] (Section& s) {
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0;

        // Targets only ever come from sanitised arguments.
        if (! (std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)
               && std::isfinite (s.a1) && std::isfinite (s.a2)))
        {
            s.b0 = s.b0t;
            s.b1 = s.b1t;
            s.b2 = s.b2t;
            s.a1 = s.a1t;
            s.a2 = s.a2t;
            s.gliding = true;
        }
    };

    std::for_each (std::begin (lowSections), std::end (lowSections), clear);
    std::for_each (std::begin (highSections), std::end (highSections), clear);
    std::for_each (std::begin (allpassSections), std::end (allpassSections), clear);
}
