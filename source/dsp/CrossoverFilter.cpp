#include "CrossoverFilter.h"

#include <algorithm>
#include <cstring>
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
    // Only the sections in use: nothing runs the others, so nothing can reach their state.
    const int k = std::clamp (stages, 0, maxStages), ka = std::clamp (allpassStages, 0, maxAllpassStages);
    std::for_each (lowSections, lowSections + k, add);
    std::for_each (highSections, highSections + k, add);
    std::for_each (allpassSections, allpassSections + ka, add);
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

// Four lanes: one section of the low chain and the same section of the high chain, each for both
// channels, as { low L, low R, high L, high R }. Where the machine has 256-bit vectors this is one
// operation; elsewhere the compiler splits it into two of the pair width.
using Quad = double __attribute__ ((vector_size (32)));
using QuadBits = long long __attribute__ ((vector_size (32)));

// Section::process's arithmetic at rest, in its order, on every lane of V at once.
// Operands by reference: a 256-bit value passed by value would cross the baseline ABI.
template <typename V, typename Bits>
inline void restStep (const V& x, const V& c0, const V& c1, const V& c2, const V& d1, const V& d2, V& u1, V& u2, V& v1,
                      V& v2, V& out) noexcept
{
    const V sum = c0 * x + c1 * u1 + c2 * u2 - d1 * v1 - d2 * v2;
    // A decaying tail would go subnormal: below 1e-30 the output is 0.
    const Bits magnitude = (Bits) sum & 0x7fffffffffffffffLL;
    const Bits tiny = (V) magnitude < 1.0e-30;
    const V y = (V) ((Bits) sum & ~tiny);
    u2 = u1;
    u1 = x;
    v2 = v1;
    v1 = y;
    out = y;
}

// One chain of N sections at rest (N may be 0), each lane of V a filter's copy of the section.
template <typename V, typename Bits, int N>
struct RestChain
{
    V c0[N + 1], c1[N + 1], c2[N + 1], d1[N + 1], d2[N + 1], u1[N + 1], u2[N + 1], v1[N + 1], v2[N + 1];
    V carry[N + 1] {};

    void load (int k, int lane, const Section& s) noexcept
    {
        c0[k][lane] = s.b0; c1[k][lane] = s.b1; c2[k][lane] = s.b2; d1[k][lane] = s.a1; d2[k][lane] = s.a2;
        u1[k][lane] = s.x1; u2[k][lane] = s.x2; v1[k][lane] = s.y1; v2[k][lane] = s.y2;
    }

    void store (int k, int lane, Section& s) const noexcept
    {
        s.x1 = u1[k][lane]; s.x2 = u2[k][lane]; s.y1 = v1[k][lane]; s.y2 = v2[k][lane];
    }

    // Step i: section k handles sample i - k. Sections go last first, so each reads what its
    // predecessor gave in the last step; the last section writes its sample back over the block
    // it reads (sample i - k is read no more).
    template <bool guarded, int... k>
    void step (int i, int n, V* block, std::integer_sequence<int, k...>) noexcept
    {
        [[maybe_unused]] const auto one = [&] (auto index) {
            constexpr int s = N - 1 - decltype (index)::value;
            if (guarded && (i - s < 0 || i - s >= n))
                return;
            const V& x = s == 0 ? block[i] : carry[s > 0 ? s - 1 : 0];
            restStep<V, Bits> (x, c0[s], c1[s], c2[s], d1[s], d2[s], u1[s], u2[s], v1[s], v2[s], carry[s]);
            if (s == N - 1)
                block[i - s] = carry[s];
        };
        (one (std::integral_constant<int, k> {}), ...);
    }
};

// Every section of a split's two chains, and of an all-pass chain beside them, at rest over one
// block as a pipeline: in each step section k takes what section k - 1 gave in the step before,
// so no section waits for the one ahead of it within a step and all of them overlap. Each section
// still does its own arithmetic on its own samples in their order, so the outputs are the same.
// The split's low and high sections of one depth share a vector of four lanes.
template <int K, int KA>
class RestPipeline
{
public:
    static constexpr int depth = K > KA ? K : KA;

    RestPipeline (const Section* lowL, const Section* lowR, const Section* highL, const Section* highR,
                  const Section* apL, const Section* apR) noexcept
    {
        for (int k = 0; k < K; ++k)
        {
            split.load (k, 0, lowL[k]);
            split.load (k, 1, lowR[k]);
            split.load (k, 2, highL[k]);
            split.load (k, 3, highR[k]);
        }
        for (int k = 0; k < KA; ++k)
        {
            allpass.load (k, 0, apL[k]);
            allpass.load (k, 1, apR[k]);
        }
    }

    void storeTo (Section* lowL, Section* lowR, Section* highL, Section* highR, Section* apL, Section* apR) const noexcept
    {
        for (int k = 0; k < K; ++k)
        {
            split.store (k, 0, lowL[k]);
            split.store (k, 1, lowR[k]);
            split.store (k, 2, highL[k]);
            split.store (k, 3, highR[k]);
        }
        for (int k = 0; k < KA; ++k)
        {
            allpass.store (k, 0, apL[k]);
            allpass.store (k, 1, apR[k]);
        }
    }

    // The split of inL/inR into low and high, and the all-pass chain on apL/apR in place.
    void run (const float* inL, const float* inR, float* lowL, float* lowR, float* highL, float* highR, float* apL,
              float* apR, int n) noexcept
    {
        Quad in[CrossoverFilter::maxBlock];
        Lanes ap[CrossoverFilter::maxBlock];
        // Without sections the all-pass chain still reads its block as the per-sample call does.
        const bool withAllpass = apL != nullptr && apR != nullptr;
        loadSplitInput (inL, inR, in, n);
        if (withAllpass)
            loadAllpassInput (apL, apR, ap, n);

        const int steps = n + depth - 1;
        int i = 0;
        for (; i < std::min (depth - 1, steps); ++i)
            step<true> (i, n, in, ap);
        for (; i < n; ++i)
            step<false> (i, n, in, ap);
        for (; i < steps; ++i)
            step<true> (i, n, in, ap);

        storeSplitOutput (in, lowL, lowR, highL, highR, n);
        if (withAllpass)
            storeAllpassOutput (ap, apL, apR, n);
    }

private:
    // The conversions at either end, four samples a step: chainInput's reading of each sample and
    // the rounding of each output to float, as the per-sample code has them.
    using Floats = float __attribute__ ((vector_size (16)));
    using FloatBits = int __attribute__ ((vector_size (16)));

    static Floats loadFinite (const float* x) noexcept
    {
        Floats v;
        std::memcpy (&v, x, sizeof v);
        const FloatBits finite = ((FloatBits) v & 0x7f800000) != 0x7f800000;
        return (Floats) ((FloatBits) v & finite);
    }

    static void store (float* dest, Floats v) noexcept { std::memcpy (dest, &v, sizeof v); }

    static void loadSplitInput (const float* inL, const float* inR, Quad* in, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const Quad l = __builtin_convertvector (loadFinite (inL + i), Quad);
            const Quad r = __builtin_convertvector (loadFinite (inR + i), Quad);
            in[i] = __builtin_shufflevector (l, r, 0, 4, 0, 4);
            in[i + 1] = __builtin_shufflevector (l, r, 1, 5, 1, 5);
            in[i + 2] = __builtin_shufflevector (l, r, 2, 6, 2, 6);
            in[i + 3] = __builtin_shufflevector (l, r, 3, 7, 3, 7);
        }
        for (; i < n; ++i)
        {
            const double l = chainInput (inL[i]), r = chainInput (inR[i]);
            in[i] = Quad { l, r, l, r };
        }
    }

    static void loadAllpassInput (const float* apL, const float* apR, Lanes* ap, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const Quad l = __builtin_convertvector (loadFinite (apL + i), Quad);
            const Quad r = __builtin_convertvector (loadFinite (apR + i), Quad);
            ap[i] = __builtin_shufflevector (l, r, 0, 4);
            ap[i + 1] = __builtin_shufflevector (l, r, 1, 5);
            ap[i + 2] = __builtin_shufflevector (l, r, 2, 6);
            ap[i + 3] = __builtin_shufflevector (l, r, 3, 7);
        }
        for (; i < n; ++i)
            ap[i] = Lanes { chainInput (apL[i]), chainInput (apR[i]) };
    }

    static void storeSplitOutput (const Quad* out, float* lowL, float* lowR, float* highL, float* highR, int n) noexcept
    {
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            // Four samples' { low L, low R, high L, high R }, turned into four samples of each.
            const Floats a = __builtin_convertvector (out[j], Floats);
            const Floats b = __builtin_convertvector (out[j + 1], Floats);
            const Floats c = __builtin_convertvector (out[j + 2], Floats);
            const Floats d = __builtin_convertvector (out[j + 3], Floats);
            const Floats ab01 = __builtin_shufflevector (a, b, 0, 4, 1, 5);
            const Floats cd01 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
            const Floats ab23 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
            const Floats cd23 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
            store (lowL + j, __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5));
            store (lowR + j, __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7));
            store (highL + j, __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5));
            store (highR + j, __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7));
        }
        for (; j < n; ++j)
        {
            lowL[j] = (float) out[j][0];
            lowR[j] = (float) out[j][1];
            highL[j] = (float) out[j][2];
            highR[j] = (float) out[j][3];
        }
    }

    static void storeAllpassOutput (const Lanes* ap, float* apL, float* apR, int n) noexcept
    {
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const Floats x = __builtin_convertvector (__builtin_shufflevector (ap[j], ap[j + 1], 0, 1, 2, 3), Floats);
            const Floats y = __builtin_convertvector (__builtin_shufflevector (ap[j + 2], ap[j + 3], 0, 1, 2, 3), Floats);
            store (apL + j, __builtin_shufflevector (x, y, 0, 2, 4, 6));
            store (apR + j, __builtin_shufflevector (x, y, 1, 3, 5, 7));
        }
        for (; j < n; ++j)
        {
            apL[j] = (float) ap[j][0];
            apR[j] = (float) ap[j][1];
        }
    }

    RestChain<Quad, QuadBits, K> split;
    RestChain<Lanes, LaneBits, KA> allpass;

    template <bool guarded>
    void step (int i, int n, Quad* in, Lanes* ap) noexcept
    {
        split.template step<guarded> (i, n, in, std::make_integer_sequence<int, K> {});
        allpass.template step<guarded> (i, n, ap, std::make_integer_sequence<int, KA> {});
    }
};

bool anyGliding (const Section* sections, int count) noexcept
{
    return std::any_of (sections, sections + count, [] (const Section& s) { return s.gliding; });
}

template <int K, int KA>
void runAtRest (CrossoverFilter::Section* lowL, CrossoverFilter::Section* lowR, CrossoverFilter::Section* highL,
                CrossoverFilter::Section* highR, CrossoverFilter::Section* apSecL, CrossoverFilter::Section* apSecR,
                const float* inL, const float* inR, float* outLowL, float* outLowR, float* outHighL, float* outHighR,
                float* apL, float* apR, int n) noexcept
{
    RestPipeline<K, KA> pipeline (lowL, lowR, highL, highR, apSecL, apSecR);
    pipeline.run (inL, inR, outLowL, outLowR, outHighL, outHighR, apL, apR, n);
    pipeline.storeTo (lowL, lowR, highL, highR, apSecL, apSecR);
}

// Where the compiler can make a 256-bit copy and pick it at load time, the pipeline comes in both;
// the results are the same either way (no fused multiply-add: each operation rounds as before).
// A ThreadSanitizer build keeps the plain code, as the clones' resolvers run before its runtime.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(KESTRUNE_NO_TARGET_CLONES)
  #define KESTRUNE_WIDE_CLONES __attribute__ ((target_clones ("avx", "default"), flatten))
#else
  #define KESTRUNE_WIDE_CLONES
#endif

// The split, and an all-pass chain of allpassStages sections (0 to 2) on apL/apR, of a pair of
// filters at rest with stages sections (1 to 4) per chain.
KESTRUNE_WIDE_CLONES
void splitAtRest (int stages, int allpassStages, CrossoverFilter::Section* lowL, CrossoverFilter::Section* lowR,
                  CrossoverFilter::Section* highL, CrossoverFilter::Section* highR, CrossoverFilter::Section* apSecL,
                  CrossoverFilter::Section* apSecR, const float* inL, const float* inR, float* outLowL,
                  float* outLowR, float* outHighL, float* outHighR, float* apL, float* apR, int n) noexcept
{
#define KESTRUNE_REST(K, KA) \
    runAtRest<K, KA> (lowL, lowR, highL, highR, apSecL, apSecR, inL, inR, outLowL, outLowR, outHighL, outHighR, apL, apR, n)
    switch (stages * 3 + std::clamp (allpassStages, 0, 2))
    {
        case 3: KESTRUNE_REST (1, 0); break;
        case 4: KESTRUNE_REST (1, 1); break;
        case 5: KESTRUNE_REST (1, 2); break;
        case 6: KESTRUNE_REST (2, 0); break;
        case 7: KESTRUNE_REST (2, 1); break;
        case 8: KESTRUNE_REST (2, 2); break;
        case 9: KESTRUNE_REST (3, 0); break;
        case 10: KESTRUNE_REST (3, 1); break;
        case 11: KESTRUNE_REST (3, 2); break;
        case 12: KESTRUNE_REST (4, 0); break;
        case 13: KESTRUNE_REST (4, 1); break;
        default: KESTRUNE_REST (4, 2); break;
    }
#undef KESTRUNE_REST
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

    if (pairAtRest (left, right, false))
    {
        splitAtRest (left.stages, 0, left.lowSections, right.lowSections, left.highSections, right.highSections,
                     nullptr, nullptr, inL, inR, lowL, lowR, highL, highR, nullptr, nullptr, n);
        return;
    }

    Lanes low[maxBlock], high[maxBlock];
    for (int i = 0; i < n; ++i)
        low[i] = high[i] = Lanes { chainInput (inL[i]), chainInput (inR[i]) };
    runTwoPairs (left.lowSections, right.lowSections, left.highSections, right.highSections, left.stages, low, high, n);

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

    splitAtRest (left.stages, left.allpassStages, left.lowSections, right.lowSections, left.highSections,
                 right.highSections, left.allpassSections, right.allpassSections, inL, inR, lowL, lowR, highL, highR,
                 apL, apR, n);
}
