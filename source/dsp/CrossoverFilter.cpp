#include "CrossoverFilter.h"

#include <algorithm>
#include <iterator>
#include <numbers>
#include <utility>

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
    // A finite value times zero is zero, infinity and NaN give NaN: one sum without branches
    // answers for every field at once, as the guard runs every block.
    double poison = 0.0;
    const auto add = [&poison] (const Section& s) {
        poison += s.x1 * 0.0 + s.x2 * 0.0 + s.y1 * 0.0 + s.y2 * 0.0 + s.b0 * 0.0 + s.b1 * 0.0 + s.b2 * 0.0
                  + s.a1 * 0.0 + s.a2 * 0.0;
    };
    std::for_each (std::begin (lowSections), std::end (lowSections), add);
    std::for_each (std::begin (highSections), std::end (highSections), add);
    std::for_each (std::begin (allpassSections), std::end (allpassSections), add);
    return poison == 0.0;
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

namespace
{
// Two channels' copies of one section, one lane each: every operation acts on both lanes alike,
// in the order Section::process takes, so each lane's results are those of the scalar code.
using Lanes = double __attribute__ ((vector_size (16)));
using LaneBits = long long __attribute__ ((vector_size (16)));

struct SectionPair
{
    Lanes b0, b1, b2, a1, a2, x1, x2, y1, y2, b0t, b1t, b2t, a1t, a2t;
    LaneBits gliding;

    SectionPair (const CrossoverFilter::Section& l, const CrossoverFilter::Section& r) noexcept
        : b0 { l.b0, r.b0 }, b1 { l.b1, r.b1 }, b2 { l.b2, r.b2 }, a1 { l.a1, r.a1 }, a2 { l.a2, r.a2 },
          x1 { l.x1, r.x1 }, x2 { l.x2, r.x2 }, y1 { l.y1, r.y1 }, y2 { l.y2, r.y2 },
          b0t { l.b0t, r.b0t }, b1t { l.b1t, r.b1t }, b2t { l.b2t, r.b2t }, a1t { l.a1t, r.a1t }, a2t { l.a2t, r.a2t },
          gliding { l.gliding ? -1 : 0, r.gliding ? -1 : 0 }
    {
    }

    void store (CrossoverFilter::Section& s, int lane) const noexcept
    {
        s.b0 = b0[lane]; s.b1 = b1[lane]; s.b2 = b2[lane]; s.a1 = a1[lane]; s.a2 = a2[lane];
        s.x1 = x1[lane]; s.x2 = x2[lane]; s.y1 = y1[lane]; s.y2 = y2[lane];
        s.gliding = gliding[lane] != 0;
    }

    bool isGliding() const noexcept { return gliding[0] != 0 || gliding[1] != 0; }

    Lanes process (Lanes x) noexcept
    {
        // A lane at rest would compute an update that changes nothing, so both lanes may step.
        if (isGliding())
        {
            const Lanes n0 = b0 + (b0t - b0) * CrossoverFilter::glideRate;
            const Lanes n1 = b1 + (b1t - b1) * CrossoverFilter::glideRate;
            const Lanes n2 = b2 + (b2t - b2) * CrossoverFilter::glideRate;
            const Lanes m1 = a1 + (a1t - a1) * CrossoverFilter::glideRate;
            const Lanes m2 = a2 + (a2t - a2) * CrossoverFilter::glideRate;
            gliding = (n0 != b0) | (n1 != b1) | (n2 != b2) | (m1 != a1) | (m2 != a2);
            b0 = n0;
            b1 = n1;
            b2 = n2;
            a1 = m1;
            a2 = m2;
        }

        return filter (x, b0, b1, b2, a1, a2, x1, x2, y1, y2);
    }

    // Once at rest, the coefficients stay as they are for the rest of the block: only the
    // recurrence runs, with everything it needs in registers.
    void processAtRest (Lanes* data, int n) noexcept
    {
        const Lanes c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
        Lanes u1 = x1, u2 = x2, v1 = y1, v2 = y2;
        for (int i = 0; i < n; ++i)
            data[i] = filter (data[i], c0, c1, c2, d1, d2, u1, u2, v1, v2);
        x1 = u1;
        x2 = u2;
        y1 = v1;
        y2 = v2;
    }

    // Two sections at rest over their own blocks, interleaved so that the two recurrences overlap.
    static void processAtRest (SectionPair& p, Lanes* a, SectionPair& q, Lanes* b, int n) noexcept
    {
        const Lanes p0 = p.b0, p1 = p.b1, p2 = p.b2, pd1 = p.a1, pd2 = p.a2;
        const Lanes q0 = q.b0, q1 = q.b1, q2 = q.b2, qd1 = q.a1, qd2 = q.a2;
        Lanes pu1 = p.x1, pu2 = p.x2, pv1 = p.y1, pv2 = p.y2;
        Lanes qu1 = q.x1, qu2 = q.x2, qv1 = q.y1, qv2 = q.y2;
        for (int i = 0; i < n; ++i)
        {
            a[i] = filter (a[i], p0, p1, p2, pd1, pd2, pu1, pu2, pv1, pv2);
            b[i] = filter (b[i], q0, q1, q2, qd1, qd2, qu1, qu2, qv1, qv2);
        }
        p.x1 = pu1; p.x2 = pu2; p.y1 = pv1; p.y2 = pv2;
        q.x1 = qu1; q.x2 = qu2; q.y1 = qv1; q.y2 = qv2;
    }

    static Lanes filter (Lanes x, Lanes c0, Lanes c1, Lanes c2, Lanes d1, Lanes d2,
                         Lanes& u1, Lanes& u2, Lanes& v1, Lanes& v2) noexcept
    {
        const Lanes sum = c0 * x + c1 * u1 + c2 * u2 - d1 * v1 - d2 * v2;
        // A decaying tail would go subnormal: below 1e-30 the output is 0, as in Section::process.
        const LaneBits magnitude = (LaneBits) sum & (LaneBits) { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL };
        const LaneBits tiny = (Lanes) magnitude < (Lanes) { 1.0e-30, 1.0e-30 };
        const Lanes y = (Lanes) ((LaneBits) sum & ~tiny);
        u2 = u1;
        u1 = x;
        v2 = v1;
        v1 = y;
        return y;
    }
};

// Runs the chains of left and right (the same number of sections) over a block of lane pairs.
void runPair (CrossoverFilter::Section* left, CrossoverFilter::Section* right, int count, Lanes* data, int n) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        SectionPair pair (left[k], right[k]);
        int i = 0;
        for (; i < n && pair.isGliding(); ++i)
            data[i] = pair.process (data[i]);
        pair.processAtRest (data + i, n - i);
        pair.store (left[k], 0);
        pair.store (right[k], 1);
    }
}

// Two chains of pairs with the same number of sections, each over its own block, side by side.
void runTwoPairs (CrossoverFilter::Section* leftA, CrossoverFilter::Section* rightA,
                  CrossoverFilter::Section* leftB, CrossoverFilter::Section* rightB,
                  int count, Lanes* a, Lanes* b, int n) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        SectionPair p (leftA[k], rightA[k]);
        SectionPair q (leftB[k], rightB[k]);
        int i = 0;
        for (; i < n && (p.isGliding() || q.isGliding()); ++i)
        {
            a[i] = p.process (a[i]);
            b[i] = q.process (b[i]);
        }
        SectionPair::processAtRest (p, a + i, q, b + i, n - i);
        p.store (leftA[k], 0);
        p.store (rightA[k], 1);
        q.store (leftB[k], 0);
        q.store (rightB[k], 1);
    }
}
} // namespace

namespace
{
// What run () makes of its float input.
inline double chainInput (float x) noexcept { return std::isfinite (x) ? (double) x : 0.0; }

// Every section of a split's two chains, and of an all-pass chain beside them, at rest over one
// block as a pipeline: in each step section k takes what section k - 1 gave in the step before,
// so no section waits for the one ahead of it within a step and all of them overlap. Each section
// still does its own arithmetic on its own samples in their order, so the outputs are the same.
template <int K, int KA>
class RestPipeline
{
public:
    static constexpr int numSections = 2 * K + KA;
    static constexpr int depth = K > KA ? K : KA;

    RestPipeline (Section* lowL, Section* lowR, Section* highL, Section* highR, Section* apL, Section* apR) noexcept
    {
        for (int k = 0; k < K; ++k)
        {
            load (k, lowL[k], lowR[k]);
            load (K + k, highL[k], highR[k]);
        }
        for (int k = 0; k < KA; ++k)
            load (2 * K + k, apL[k], apR[k]);
    }

    void storeTo (Section* lowL, Section* lowR, Section* highL, Section* highR, Section* apL, Section* apR) const noexcept
    {
        for (int k = 0; k < K; ++k)
        {
            store (k, lowL[k], lowR[k]);
            store (K + k, highL[k], highR[k]);
        }
        for (int k = 0; k < KA; ++k)
            store (2 * K + k, apL[k], apR[k]);
    }

    // in gives the split's input, low and high take its outputs; ap is the all-pass chain's
    // block, in place.
    void run (const Lanes* in, Lanes* low, Lanes* high, Lanes* ap, int n) noexcept
    {
        const int steps = n + depth - 1;
        int i = 0;
        for (; i < std::min (depth - 1, steps); ++i)
            step<true> (i, n, in, low, high, ap);
        for (; i < n; ++i)
            step<false> (i, n, in, low, high, ap);
        for (; i < steps; ++i)
            step<true> (i, n, in, low, high, ap);
    }

private:
    Lanes c0[numSections], c1[numSections], c2[numSections], d1[numSections], d2[numSections];
    Lanes u1[numSections], u2[numSections], v1[numSections], v2[numSections];
    Lanes carry[numSections] {};

    void load (int s, const Section& l, const Section& r) noexcept
    {
        c0[s] = Lanes { l.b0, r.b0 }; c1[s] = Lanes { l.b1, r.b1 }; c2[s] = Lanes { l.b2, r.b2 };
        d1[s] = Lanes { l.a1, r.a1 }; d2[s] = Lanes { l.a2, r.a2 };
        u1[s] = Lanes { l.x1, r.x1 }; u2[s] = Lanes { l.x2, r.x2 };
        v1[s] = Lanes { l.y1, r.y1 }; v2[s] = Lanes { l.y2, r.y2 };
    }

    void store (int s, Section& l, Section& r) const noexcept
    {
        l.x1 = u1[s][0]; l.x2 = u2[s][0]; l.y1 = v1[s][0]; l.y2 = v2[s][0];
        r.x1 = u1[s][1]; r.x2 = u2[s][1]; r.y1 = v1[s][1]; r.y2 = v2[s][1];
    }

    // Section k of the chain that starts at section `first`, in step i: it handles sample i - k.
    template <bool guarded, int first, int k>
    void section (int i, int n, const Lanes* source) noexcept
    {
        if (guarded && (i - k < 0 || i - k >= n))
            return;
        constexpr int s = first + k;
        Lanes x;
        if constexpr (k == 0)
            x = source[i];
        else
            x = carry[s - 1];
        carry[s] = SectionPair::filter (x, c0[s], c1[s], c2[s], d1[s], d2[s], u1[s], u2[s], v1[s], v2[s]);
    }

    // The chain's sections, last first, so each reads what its predecessor gave in the last step.
    template <bool guarded, int first, int length, int... k>
    void chain (int i, int n, [[maybe_unused]] const Lanes* source, [[maybe_unused]] Lanes* out,
                std::integer_sequence<int, k...>) noexcept
    {
        (section<guarded, first, length - 1 - k> (i, n, source), ...);
        if constexpr (length > 0)
            if (! guarded || (i - (length - 1) >= 0 && i - (length - 1) < n))
                out[i - (length - 1)] = carry[first + length - 1];
    }

    template <bool guarded>
    void step (int i, int n, const Lanes* in, Lanes* low, Lanes* high, Lanes* ap) noexcept
    {
        chain<guarded, 0, K> (i, n, in, low, std::make_integer_sequence<int, K> {});
        chain<guarded, K, K> (i, n, in, high, std::make_integer_sequence<int, K> {});
        chain<guarded, 2 * K, KA> (i, n, ap, ap, std::make_integer_sequence<int, KA> {});
    }
};

bool anyGliding (const Section* sections, int count) noexcept
{
    return std::any_of (sections, sections + count, [] (const Section& s) { return s.gliding; });
}

template <int K, int KA>
void runAtRest (CrossoverFilter::Section* lowL, CrossoverFilter::Section* lowR, CrossoverFilter::Section* highL,
                CrossoverFilter::Section* highR, CrossoverFilter::Section* apL, CrossoverFilter::Section* apR,
                const Lanes* in, Lanes* low, Lanes* high, Lanes* ap, int n) noexcept
{
    RestPipeline<K, KA> pipeline (lowL, lowR, highL, highR, apL, apR);
    pipeline.run (in, low, high, ap, n);
    pipeline.storeTo (lowL, lowR, highL, highR, apL, apR);
}

template <int KA>
void runAtRest (int stages, CrossoverFilter::Section* lowL, CrossoverFilter::Section* lowR,
                CrossoverFilter::Section* highL, CrossoverFilter::Section* highR, CrossoverFilter::Section* apL,
                CrossoverFilter::Section* apR, const Lanes* in, Lanes* low, Lanes* high, Lanes* ap, int n) noexcept
{
    switch (stages)
    {
        case 1: runAtRest<1, KA> (lowL, lowR, highL, highR, apL, apR, in, low, high, ap, n); break;
        case 2: runAtRest<2, KA> (lowL, lowR, highL, highR, apL, apR, in, low, high, ap, n); break;
        case 3: runAtRest<3, KA> (lowL, lowR, highL, highR, apL, apR, in, low, high, ap, n); break;
        default: runAtRest<4, KA> (lowL, lowR, highL, highR, apL, apR, in, low, high, ap, n); break;
    }
}
} // namespace

bool CrossoverFilter::pairAtRest (const CrossoverFilter& left, const CrossoverFilter& right, bool withAllpass) noexcept
{
    return left.stages == right.stages && left.stages >= 1 && left.stages <= maxStages
           && ! anyGliding (left.lowSections, left.stages) && ! anyGliding (right.lowSections, right.stages)
           && ! anyGliding (left.highSections, left.stages) && ! anyGliding (right.highSections, right.stages)
           && (! withAllpass
               || (left.allpassStages == right.allpassStages && left.allpassStages >= 0
                   && left.allpassStages <= maxAllpassStages
                   && ! anyGliding (left.allpassSections, left.allpassStages)
                   && ! anyGliding (right.allpassSections, right.allpassStages)));
}

void CrossoverFilter::splitPair (CrossoverFilter& left, CrossoverFilter& right, const float* inL, const float* inR,
                                 float* lowL, float* lowR, float* highL, float* highR, int n) noexcept
{
    n = std::clamp (n, 0, maxBlock);
    if (left.stages != right.stages)
    {
        for (int i = 0; i < n; ++i)
        {
            lowL[i] = left.lowpass (inL[i]);
            lowR[i] = right.lowpass (inR[i]);
            highL[i] = left.highpass (inL[i]);
            highR[i] = right.highpass (inR[i]);
        }
        return;
    }

    Lanes low[maxBlock], high[maxBlock];
    if (pairAtRest (left, right, false))
    {
        Lanes in[maxBlock];
        for (int i = 0; i < n; ++i)
            in[i] = Lanes { chainInput (inL[i]), chainInput (inR[i]) };
        runAtRest<0> (left.stages, left.lowSections, right.lowSections, left.highSections, right.highSections,
                      nullptr, nullptr, in, low, high, nullptr, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            low[i] = high[i] = Lanes { chainInput (inL[i]), chainInput (inR[i]) };
        runTwoPairs (left.lowSections, right.lowSections, left.highSections, right.highSections, left.stages, low,
                     high, n);
    }

    for (int i = 0; i < n; ++i)
    {
        lowL[i] = (float) low[i][0];
        lowR[i] = (float) low[i][1];
        highL[i] = (float) high[i][0];
        highR[i] = (float) high[i][1];
    }
}

void CrossoverFilter::allpassPair (CrossoverFilter& left, CrossoverFilter& right, float* l, float* r, int n) noexcept
{
    n = std::clamp (n, 0, maxBlock);
    if (left.allpassStages != right.allpassStages)
    {
        for (int i = 0; i < n; ++i)
        {
            l[i] = left.allpass (l[i]);
            r[i] = right.allpass (r[i]);
        }
        return;
    }

    Lanes data[maxBlock];
    for (int i = 0; i < n; ++i)
        data[i] = Lanes { chainInput (l[i]), chainInput (r[i]) };

    runPair (left.allpassSections, right.allpassSections, left.allpassStages, data, n);

    for (int i = 0; i < n; ++i)
    {
        l[i] = (float) data[i][0];
        r[i] = (float) data[i][1];
    }
}

void CrossoverFilter::splitPairWithAllpass (CrossoverFilter& left, CrossoverFilter& right, const float* inL,
                                            const float* inR, float* lowL, float* lowR, float* highL, float* highR,
                                            float* apL, float* apR, int n) noexcept
{
    n = std::clamp (n, 0, maxBlock);
    if (! pairAtRest (left, right, true))
    {
        allpassPair (left, right, apL, apR, n);
        splitPair (left, right, inL, inR, lowL, lowR, highL, highR, n);
        return;
    }

    Lanes in[maxBlock], low[maxBlock], high[maxBlock], ap[maxBlock];
    for (int i = 0; i < n; ++i)
    {
        in[i] = Lanes { chainInput (inL[i]), chainInput (inR[i]) };
        ap[i] = Lanes { chainInput (apL[i]), chainInput (apR[i]) };
    }

    switch (left.allpassStages)
    {
        case 0: runAtRest<0> (left.stages, left.lowSections, right.lowSections, left.highSections, right.highSections,
                              left.allpassSections, right.allpassSections, in, low, high, ap, n); break;
        case 1: runAtRest<1> (left.stages, left.lowSections, right.lowSections, left.highSections, right.highSections,
                              left.allpassSections, right.allpassSections, in, low, high, ap, n); break;
        default: runAtRest<2> (left.stages, left.lowSections, right.lowSections, left.highSections, right.highSections,
                               left.allpassSections, right.allpassSections, in, low, high, ap, n); break;
    }

    for (int i = 0; i < n; ++i)
    {
        lowL[i] = (float) low[i][0];
        lowR[i] = (float) low[i][1];
        highL[i] = (float) high[i][0];
        highR[i] = (float) high[i][1];
        apL[i] = (float) ap[i][0];
        apR[i] = (float) ap[i][1];
    }
}
