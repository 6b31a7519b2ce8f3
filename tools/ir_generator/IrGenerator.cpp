// Synthesises Kestrune's built-in impulse responses from their names and writes
// them as 48 kHz stereo 16-bit FLAC files ir00.flac .. ir66.flac.
// Usage: kestrune_ir_generator <output folder>
// Deterministic: its own random generator, seeded from each name.

#include "resources/IrNames.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sr = kIrSampleRate;
constexpr double twoPi = 2.0 * std::numbers::pi;

struct Stereo
{
    // Both sides get the same length and must keep it: size() looks at the left one, and loops use
    // it to index both.
    explicit Stereo (int n) : l ((size_t) n, 0.0f), r ((size_t) n, 0.0f) {}
    int size() const { return (int) l.size(); }
    std::vector<float> l, r;
};

class Rng
{
public:
    // The first value is drawn and thrown away, so the first one used has already moved a step
    // beyond the seed.
    explicit Rng (std::uint64_t seed) : s (seed ^ 0x9e3779b97f4a7c15ull) { next(); }

    // SplitMix64: the state advances by an odd constant and is then scrambled. It uses integers
    // alone, with wrap-around that is defined for unsigned types, so a seed gives the same
    // sequence on any platform.
    std::uint64_t next()
    {
        s += 0x9e3779b97f4a7c15ull;
        auto z = s;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Takes the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd. 0
    // can occur, 1 cannot.
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); } // 0..1
    double bipolar() { return 2.0 * uniform() - 1.0; }
    double range (double a, double b) { return a + (b - a) * uniform(); }

    // Sum of four uniforms: close enough to Gaussian for noise, and cheap.
    double noise() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508; }

private:
    std::uint64_t s;
};

// Polynomial hash with factor 31, wrapping at 32 bits; "ab" gives 31 * 97 + 98 = 3105. Bytes are
// read as unsigned so that the sign of char does not matter. Renaming a response changes its seed
// and therefore its noise.
std::uint32_t nameHash (const std::string& s)
{
    std::uint32_t h = 0;
    for (unsigned char c : s)
        h = 31u * h + c;
    return h;
}

int samples (double seconds) { return (int) std::lround (seconds * sr); }
// Keeps a recipe's length within the limits main checks before writing. A recipe may therefore get
// a longer or shorter buffer than it asked for, and its loops have to run to the buffer's size.
int clampLength (double seconds) { return std::clamp (samples (seconds), kIrMinLength, kIrMaxLength); }
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
// The factor per sample that brings a level down by 60 dB in the given time: 6.907755 is ln 1000.
// The time must be above zero.
double decayPerSample (double rt60) { return std::exp (-6.907755 / (rt60 * sr)); }

struct OnePole
{
    explicit OnePole (double hz = 1000.0) { set (hz); }
    // Capped at 0.45 of the sample rate, below the highest frequency it can represent. Only the
    // coefficient changes and y is kept, so a cut-off can be swept sample by sample without a
    // jump.
    void set (double hz) { a = 1.0 - std::exp (-twoPi * std::min (hz, 0.45 * sr) / sr); }
    // Moves the state towards the input and returns it, so it must be called once per sample, in
    // order, with a filter of its own for each signal.
    double lp (double x) { return y += a * (x - y); }
    double a = 0.0, y = 0.0;
};

// Chamberlin state-variable filter; band output, stable for fc well below sr / 6.
struct Svf
{
    void set (double hz, double q)
    {
        // The cap at a seventh of the rate, about 6857 Hz at 48 kHz, keeps the filter stable.
        // Higher requests are not refused; they all land on that frequency.
        f = 2.0 * std::sin (std::numbers::pi * std::min (hz, sr / 7.0) / sr);
        // A larger q means less damping and a narrower, longer-ringing band; it must not be zero.
        damp = 1.0 / q;
    }
    double band (double x)
    {
        // The order matters: low is updated from the previous band value, high from the new low,
        // and the band from that high.
        low += f * bp;
        const double high = x - low - damp * bp;
        bp += f * high;
        return bp;
    }
    double f = 0.1, damp = 1.0, low = 0.0, bp = 0.0;
};

void addTap (std::vector<float>& ch, double seconds, double gain)
{
    // Linear split between two samples keeps tap times off the sample grid.
    const double pos = seconds * sr;
    // Example: 0.0073 s is sample 350.4, so sample 350 gets 0.6 of the gain and 351 gets 0.4.
    const int i = (int) pos;
    const double frac = pos - i;
    // A tap whose second sample would lie past the end is dropped without notice, so callers can
    // generate taps without checking the length.
    if (i >= 0 && i + 1 < (int) ch.size())
    {
        ch[(size_t) i] += (float) (gain * (1.0 - frac));
        ch[(size_t) i + 1] += (float) (gain * frac);
    }
}

void fadeOut (Stereo& s, double seconds)
{
    const int n = std::min (s.size(), samples (seconds));
    for (int k = 0; k < n; ++k)
    {
        const int i = s.size() - n + k;
        // Half a cosine from just under 1 down to 0. The k + 1 makes the very last sample 0, so
        // the file ends without a step.
        const float g = (float) (0.5 + 0.5 * std::cos (std::numbers::pi * (k + 1) / n));
        s.l[(size_t) i] *= g;
        s.r[(size_t) i] *= g;
    }
}

//==============================================================================
// Rooms and halls: early reflections, then a diffuse tail whose lows, mids and
// highs decay at their own rates.
struct RoomShape
{
    double preDelay = 0.005, erSpan = 0.03, buildUp = 0.01;
    int erCount = 10;
    // rt is in seconds and the other three are factors on it: rt 2 with rtLow 1.3 lets the lows
    // decay in 2.6 s.
    double rt = 1.0, rtLow = 1.0, rtMid = 1.0, rtHigh = 1.0;
    double toneHz = 12000.0, erLevel = 1.0, lateLevel = 0.5;
};

RoomShape roomFor (const std::string& size, const std::string& tone, double rt)
{
    RoomShape s;
    s.rt = rt;
    // A larger room has a later start, a wider spread of reflections, more of them and a slower
    // build-up. Any size not named here, XLarge included, takes the last branch.
    if (size == "Small")       { s.preDelay = 0.0015; s.erSpan = 0.012; s.erCount = 6;  s.buildUp = 0.004; }
    else if (size == "Medium") { s.preDelay = 0.005;  s.erSpan = 0.030; s.erCount = 10; s.buildUp = 0.012; }
    else if (size == "Large")  { s.preDelay = 0.012;  s.erSpan = 0.060; s.erCount = 14; s.buildUp = 0.025; }
    else                       { s.preDelay = 0.022;  s.erSpan = 0.100; s.erCount = 18; s.buildUp = 0.045; }

    // Decides how fast the lows and highs die relative to rt, and how dark the whole tail is. Any
    // tone other than Bright and Warm gets the darkest settings.
    if (tone == "Bright")    { s.rtLow = 1.0; s.rtMid = 1.0; s.rtHigh = 0.85; s.toneHz = 14000.0; }
    else if (tone == "Warm") { s.rtLow = 1.3; s.rtMid = 1.0; s.rtHigh = 0.55; s.toneHz = 6500.0; }
    else                     { s.rtLow = 1.3; s.rtMid = 0.9; s.rtHigh = 0.35; s.toneHz = 2800.0; }
    return s;
}

// Adds a room on top of what the buffer holds, so an effect can lay one under its own sound. level
// scales reflections and tail alike, and offset shifts both, in samples.
void renderRoom (Stereo& out, const RoomShape& s, Rng& rng, double level = 1.0, int offset = 0)
{
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = c == 0 ? out.l : out.r;
        // Each side gets a generator of its own, so the sides are unrelated. The caller's
        // generator moves by one draw per side, however long the tail is.
        Rng noise (rng.next());

        for (int k = 0; k < s.erCount; ++k)
        {
            // The exponent below 1 pushes reflections towards the end of the span, so they grow
            // denser: a draw of 0.5 lands at 0.62 of it.
            const double t = s.preDelay + s.erSpan * std::pow (noise.uniform(), 0.7);
            // The level falls to about a tenth over the whole set, whatever its count. The random
            // sign keeps the reflections from adding up to one bias.
            const double g = s.erLevel * std::pow (0.8, k * 10.0 / s.erCount) * (noise.uniform() < 0.5 ? -1.0 : 1.0);
            addTap (ch, t + offset / sr, level * g * noise.range (0.4, 1.0));
        }

        // Pairs in series give a steeper slope than a single filter. 250 Hz and 3500 Hz are the
        // borders between the three decay bands.
        OnePole lo1 (250.0), lo2 (250.0), hi1 (3500.0), hi2 (3500.0), tone1 (s.toneHz), tone2 (s.toneHz);
        const double dLow = decayPerSample (s.rt * s.rtLow);
        const double dMid = decayPerSample (s.rt * s.rtMid);
        const double dHigh = decayPerSample (s.rt * s.rtHigh);
        double eLow = 1.0, eMid = 1.0, eHigh = 1.0;
        const int start = offset + samples (s.preDelay);
        // The lower bound of one sample avoids a division by zero when there is no build-up time.
        const double buildCoef = 1.0 / std::max (1.0, s.buildUp * sr);

        for (int i = start; i < out.size(); ++i)
        {
            // noise() has a variance of 1: four uniforms add up to 4 / 12, and the factor 1.732
            // squared is 3.
            const double x = noise.noise();
            const double low = lo2.lp (lo1.lp (x));
            const double notHigh = hi2.lp (hi1.lp (x));
            const double high = x - notHigh;
            // Taking the bands as differences makes low + mid + high equal x again, so splitting
            // the noise does not colour it; only the three decays and the 1.6 on the lows do.
            const double mid = notHigh - low;
            // Rises from 0 at the start of the tail to 63 % after the build-up time, so the tail
            // grows out from behind the reflections.
            const double build = 1.0 - std::exp (-(i - start) * buildCoef);
            const double y = (low * eLow * 1.6 + mid * eMid + high * eHigh) * build;
            // The tone filters come after the envelopes and act on the sum of the bands, so they
            // darken the tail evenly from beginning to end.
            ch[(size_t) i] += (float) (level * s.lateLevel * tone2.lp (tone1.lp (y)));
            eLow *= dLow;
            eMid *= dMid;
            eHigh *= dHigh;
        }
    }
}

Stereo room (const std::string& size, const std::string& tone, double rt, Rng& rng, bool variant)
{
    auto shape = roomFor (size, tone, rt);
    // The variant spreads its reflections 35 % wider and starts 60 % later, while its decay stays
    // as named.
    if (variant)
    {
        shape.erSpan *= 1.35;
        shape.preDelay *= 1.6;
    }
    // Room for the slowest band and a quarter more: Large, Warm and 2 s want 0.012 + 1.25 * 2 *
    // 1.3 = 3.262 s before the clamp.
    const double wanted = shape.preDelay + 1.25 * shape.rt * std::max (shape.rtLow, 1.0);
    Stereo s (clampLength (wanted));
    renderRoom (s, shape, rng);
    // A fifth of the length, at most half a second, so a short response is not mostly fade.
    fadeOut (s, std::min (0.5, 0.2 * s.size() / sr));
    return s;
}

//==============================================================================
// A dense bright wash, shaped by an envelope.
template <typename Envelope>
Stereo shapedWash (double seconds, double toneHz, Rng& rng, Envelope&& env)
{
    Stereo s (clampLength (seconds));
    // Only the reflection timing and build-up of the medium room survive; tone, levels and decays
    // are replaced below.
    auto shape = roomFor ("Medium", "Bright", 2.0);
    shape.toneHz = toneHz;
    shape.erLevel = 0.6;
    shape.lateLevel = 0.8;
    shape.rtLow = shape.rtMid = shape.rtHigh = 1.0;
    shape.rt = 50.0; // the envelope shapes the decay
    renderRoom (s, shape, rng);
    // The envelope gets seconds from the start of the buffer, which is 5 ms before the first sound
    // because of the room's pre-delay.
    for (int i = 0; i < s.size(); ++i)
    {
        const float g = (float) env (i / sr);
        s.l[(size_t) i] *= g;
        s.r[(size_t) i] *= g;
    }
    return s;
}

double smoothStep (double x)
{
    // The clamp lets callers pass t / attack for any time, before or after the ramp. The slope is
    // zero at both ends, so ramps join without a corner.
    x = std::clamp (x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Holds for the gate time, then closes over half the gate time (slow) or 4 ms (fast).
Stereo gate (double gateSeconds, bool slow, Rng& rng)
{
    const double release = slow ? 0.5 * gateSeconds : 0.004;
    const double attack = slow ? 0.012 : 0.002;
    // The last 0.05 s stay silent after the closing. A slow gate of 0.4 s closes over 0.2 s and
    // asks for 0.65 s in total.
    return shapedWash (gateSeconds + release + 0.05, slow ? 9000.0 : 12000.0, rng, [=] (double t)
    {
        const double rise = smoothStep (t / attack);
        // A slight decay of about 10 dB per second while the gate is open.
        const double hold = std::exp (-t * 1.2);
        if (t < gateSeconds)
            return rise * hold;
        // Starts at factor 1 exactly where the branch above ends, so the envelope does not jump
        // when the gate begins to close.
        return rise * hold * (1.0 - smoothStep ((t - gateSeconds) / release));
    });
}

// A reversed decay: swells over 34 dB to full level at the given time, then stops. It starts
// audibly, so that the shortest decay setting (the first twentieth) still plays the swell.
Stereo reverse (double seconds, Rng& rng)
{
    return shapedWash (seconds + 0.01, 8000.0, rng, [=] (double t)
    {
        if (t >= seconds)
            return 0.0;
        const double swell = std::exp (3.9 * (t - seconds) / seconds);
        // The last 3 ms are pulled to zero; stopping at full level would click.
        return swell * smoothStep ((seconds - t) / 0.003);
    });
}

// Reversed swells repeating, each quieter and darker, until the stated time.
Stereo reverseRegen (double total, Rng& rng)
{
    const double period = total <= 3.0 ? 0.4 : 1.0;
    // A part period at the end is left out: 3 s at 0.4 s each gives 7 swells, not 7.5.
    const int repeats = (int) std::floor (total / period);
    // Spread so that the level would reach -40 dB one repeat after the last. With 7 repeats that
    // is a factor of about 0.52 for each.
    const double fall = std::pow (dbToGain (-40.0), 1.0 / repeats);
    Stereo s (clampLength (total + 0.05));

    for (int k = 0; k < repeats; ++k)
    {
        const double t0 = k * period;
        const double level = std::pow (fall, k);
        // New filters for each swell, with the cut-off falling by a fifth each time: 9000, 7200,
        // 5760 Hz and so on.
        OnePole lpL (9000.0 * std::pow (0.8, k)), lpR (9000.0 * std::pow (0.8, k));
        Rng noise (rng.next());
        const int a = samples (t0), b = std::min (s.size(), samples (t0 + period));
        // Swells lean left and right in turn; the quieter side keeps 0.6 of the level.
        const double panL = k % 2 == 0 ? 1.0 : 0.6, panR = k % 2 == 0 ? 0.6 : 1.0;
        for (int i = a; i < b; ++i)
        {
            const double t = (i - a) / sr;
            // 4.60517 is ln 100, so a swell climbs from a hundredth to full level over its period
            // and is then closed within 4 ms.
            const double swell = std::exp (4.60517 * (t - period) / period) * smoothStep ((period - t) / 0.004);
            // Left and right draw in turn from one generator. The two lines get different noise,
            // and swapping them would change the output.
            s.l[(size_t) i] += (float) (level * panL * swell * lpL.lp (noise.noise()));
            s.r[(size_t) i] += (float) (level * panR * swell * lpR.lp (noise.noise()));
        }
    }
    return s;
}

// Slow-blooming hall: the tail swells in before it decays; the second bloom swells twice.
Stereo bloom (double total, bool twice, Rng& rng)
{
    Stereo s (clampLength (total));
    auto shape = roomFor ("XLarge", twice ? "Dark" : "Warm", 50.0);
    // Strong reflections would be heard as a hit before the bloom, so they are turned far down.
    shape.erLevel = 0.15;
    // With equal factors and 50 s of decay the room is nearly level, and the envelope below shapes
    // the sound.
    shape.rtLow = shape.rtMid = shape.rtHigh = 1.0;
    renderRoom (s, shape, rng);
    const double peakAt = twice ? 0.6 : 1.8;
    const double secondAt = 2.6;
    // Counted from the peak, so the decay reaches -60 dB at the stated total.
    const double rt = total - peakAt;
    for (int i = 0; i < s.size(); ++i)
    {
        const double t = i / sr;
        auto swell = [&] (double at)
        {
            // Both halves equal 1 at the peak, so they meet without a step. The power of 1.5 holds
            // the beginning of the swell back.
            return t < at ? std::pow (smoothStep (t / at), 1.5) : std::exp (-6.907755 * (t - at) / rt);
        };
        double g = swell (peakAt);
        // The second bloom is added to the decaying first one. It starts from 0 at 0.6 s, since
        // smoothStep clamps earlier times, reaches 0.9 at 2.6 s and then decays to -60 dB at the
        // total.
        if (twice)
            g = 0.8 * g + (t < secondAt ? smoothStep ((t - peakAt) / (secondAt - peakAt)) * 0.9
                                        : 0.9 * std::exp (-6.907755 * (t - secondAt) / (total - secondAt)));
        s.l[(size_t) i] *= (float) g;
        s.r[(size_t) i] *= (float) g;
    }
    fadeOut (s, 0.3);
    return s;
}

//==============================================================================
// Echo patterns.
void smearTap (std::vector<float>& ch, double at, double gain, double width, Rng& rng)
{
    // A short diffuse burst instead of a click: an echo heard through a small room.
    const int a = samples (at), n = std::max (1, samples (width));
    for (int k = 0; k < n && a + k < (int) ch.size(); ++k)
        ch[(size_t) (a + k)] += (float) (gain * rng.noise() * std::exp (-5.0 * k / n) * 0.35);
    // The exact tap goes on top of the burst, so the echo keeps a clear attack; the burst itself
    // fades to under 1 % by its end.
    addTap (ch, at, gain);
}

Stereo twoTapAmbient (Rng& rng)
{
    Stereo s (clampLength (2.2));
    auto shape = roomFor ("Large", "Warm", 1.5);
    renderRoom (s, shape, rng, 0.25);
    smearTap (s.l, 0.300, 1.0, 0.04, rng);
    smearTap (s.r, 0.450, 0.85, 0.04, rng);
    // Each echo also reaches the other side at a fifth of its level, 0.2 of 1.0 and 0.17 of 0.85,
    // and more blurred, so no side falls quite silent.
    smearTap (s.r, 0.300, 0.2, 0.06, rng);
    smearTap (s.l, 0.450, 0.17, 0.06, rng);
    return s;
}

Stereo threeTapPan (Rng& rng)
{
    Stereo s (clampLength (1.2));
    // The first tap comes early enough to sound at the shortest decay setting.
    const double times[] { 0.05, 0.3, 0.55 };
    const double gains[] { 1.0, 0.75, 0.55 };
    const double pans[] { 0.0, 0.5, 1.0 }; // left, centre, right
    for (int k = 0; k < 3; ++k)
    {
        const double p = pans[k];
        // Cosine and sine keep the sum of the squared gains constant. The centre tap gets 0.707 on
        // both sides, so it sounds no louder than the outer ones.
        smearTap (s.l, times[k], gains[k] * std::cos (p * std::numbers::pi / 2), 0.004, rng);
        // About 14 samples later than the left, so the centre tap is not the same instant on both
        // sides.
        smearTap (s.r, times[k] + 0.0003, gains[k] * std::sin (p * std::numbers::pi / 2), 0.004, rng);
    }
    return s;
}

Stereo multitap (bool reversePan, Rng& rng)
{
    const int count = reversePan ? 10 : 12;
    Stereo s (clampLength (reversePan ? 1.3 : 1.5));
    double t = 0.04;
    for (int k = 0; k < count; ++k)
    {
        // Runs from 0 at the first tap to 1 at the last and drives level, pan, blur and spacing
        // below.
        const double x = (double) k / (count - 1);
        // The forward pattern dies away, to 0.8 to the 11th or about 0.09. The other one grows
        // from 0.25 to 1 instead, while its pan moves from left to right.
        const double gain = reversePan ? 0.25 + 0.75 * x : std::pow (0.8, k);
        const double pan = reversePan ? x : rng.uniform();
        const double width = 0.002 + 0.01 * x; // later taps blur more
        smearTap (s.l, t, gain * std::cos (pan * std::numbers::pi / 2), width, rng);
        smearTap (s.r, t + 0.0004, gain * std::sin (pan * std::numbers::pi / 2), width, rng);
        // The reverse pattern is even: ten taps 0.11 s apart, the last at 1.03 s. The forward one
        // is irregular, and its gaps stretch as it goes on.
        t += (reversePan ? 0.11 : 0.06 + 0.05 * rng.uniform()) * (reversePan ? 1.0 : 1.0 + 0.6 * x);
    }
    return s;
}

// Fixed short delays (thickening) plus a frozen comb per side (a flanger stopped mid-sweep).
Stereo thickenerFrozenFlange()
{
    Stereo s (clampLength (0.1));
    const double tapsL[] { 0.0073, 0.0131, 0.0197 };
    const double tapsR[] { 0.0091, 0.0153, 0.0239 };
    for (int k = 0; k < 3; ++k)
    {
        addTap (s.l, tapsL[k], 0.6 - 0.12 * k);
        addTap (s.r, tapsR[k], 0.6 - 0.12 * k);
    }
    // Different spacings put the comb's peaks near 435 Hz on the left and 323 Hz on the right, so
    // the sides are coloured differently.
    const double combL = 0.0023, combR = 0.0031;
    for (int k = 0; k < 40; ++k)
    {
        // k = 0 is the direct sound, and later taps imitate feedback of 0.72. On the slower right
        // side the last ones may pass the end, where addTap drops them; after 32 rounds they are
        // near -91 dB.
        addTap (s.l, k * combL, std::pow (0.72, k));
        addTap (s.r, k * combR, std::pow (0.72, k));
    }
    return s;
}

// Decorrelating responses: each side hears its own sparse noise.
Stereo stereoGeneration (bool wide, Rng& rng)
{
    Stereo s (clampLength (0.1));
    const double span = wide ? 0.040 : 0.018;
    // The narrow version keeps a direct pulse on both sides as a common centre; the wide one
    // consists of scattered pulses alone.
    if (! wide)
    {
        addTap (s.l, 0.0, 1.0);
        addTap (s.r, 0.0, 1.0);
    }
    const int pulses = wide ? 90 : 40;
    for (int k = 0; k < pulses; ++k)
    {
        const double tl = span * rng.uniform(), tr = span * rng.uniform();
        // Random sign and strength, falling to about 5 % at the end of the span, so the pulses do
        // not sound like a separate echo.
        const double gl = rng.bipolar() * std::exp (-3.0 * tl / span);
        const double gr = rng.bipolar() * std::exp (-3.0 * tr / span);
        addTap (s.l, tl, (wide ? 0.8 : 0.45) * gl);
        addTap (s.r, tr, (wide ? 0.8 : 0.45) * gr);
        if (wide) // opposite-polarity copies push the sides apart
        {
            addTap (s.r, tl + 0.0007, -0.35 * gl);
            addTap (s.l, tr + 0.0007, -0.35 * gr);
        }
    }
    return s;
}

// A feedback delay (a eighth of the stated time) whose repeats darken and ping-pong.
Stereo regeneratedDelay (double total, Rng& rng)
{
    const double d = total / 8.0;
    // One delay longer than stated, because the last repeat starts exactly at the total.
    Stereo s (clampLength (total + d));
    const int repeats = (int) std::floor (total / d);
    // -48 dB spread over the repeats: with 8 of them each is about half as loud as the one before.
    const double fb = std::pow (dbToGain (-48.0), 1.0 / repeats);
    std::vector<float> pulse ((size_t) samples (0.004), 0.0f);
    pulse[0] = 1.0f;
    // One filter serves all passes without a reset. At 7000 Hz its state dies within a few
    // samples, long before the 4 ms pulse ends, so nothing carries over into the next pass.
    OnePole lp (7000.0);
    // The loop's input diffuser answers at once, so that the shortest decay setting (the first
    // twentieth, before the first repeat) still sounds.
    smearTap (s.l, 0.001, 0.6, 0.02, rng);
    smearTap (s.r, 0.0013, 0.6, 0.02, rng);
    for (int k = 1; k <= repeats; ++k)
    {
        // Each pass through the loop filters the repeat once more.
        for (auto& v : pulse)
            v = (float) lp.lp (v);
        // The exponent is k - 1 so that the first repeat gets the full gain of 6 and the second
        // about 3.
        const double g = std::pow (fb, k - 1) * 6.0;
        auto& near = k % 2 == 1 ? s.l : s.r;
        auto& far = k % 2 == 1 ? s.r : s.l;
        const int at = samples (k * d);
        for (size_t i = 0; i < pulse.size() && at + (int) i < s.size(); ++i)
        {
            const size_t j = (size_t) at + i;
            near[j] += (float) (g * pulse[i]);
            // The other side hears the repeat 7 samples later and at 0.45. The shift can pass the
            // end while j is still inside, so it has a check of its own.
            if (j + 7 < far.size())
                far[j + 7] += (float) (0.45 * g * pulse[i]);
        }
        // The blur grows with the repeat number, from 10 ms to 10 ms times the count, and its
        // share of the level rises alongside.
        smearTap (near, k * d + 0.001, 0.05 * g * k / repeats, 0.01 * k, rng);
    }
    return s;
}

//==============================================================================
// The named special effects.

// Decaying partials of a spread minor-ninth chord: the tail rings in that chord.
Stereo chordTail (Rng& rng)
{
    Stereo s (clampLength (4.0));
    const double notes[] { 73.42, 110.0, 174.61, 261.63, 329.63, 440.0, 587.33, 698.46, 1046.5 };
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = c == 0 ? s.l : s.r;
        // The sides are tuned about 1.4 cents down and up, so each partial drifts slowly between
        // them.
        const double detune = c == 0 ? 0.9992 : 1.0008;
        for (double f0 : notes)
        {
            for (int h = 1; h <= 2; ++h)
            {
                const double f = f0 * h * detune;
                // Lower partials ring longer: 2.2 s at 220 Hz, with 73 Hz held at the limit of 3
                // s. The division makes the second harmonic die twice as fast.
                const double tau = std::clamp (2.2 * std::pow (220.0 / f, 0.35), 0.4, 3.0) / h;
                const double amp = (h == 1 ? 1.0 : 0.35) / std::sqrt (f0 / 73.42);
                const double phase = twoPi * rng.uniform();
                const double vib = rng.range (3.0, 5.5);
                for (int i = 0; i < s.size(); ++i)
                {
                    const double t = i / sr;
                    // The wobble multiplies t inside the phase, so its swing in pitch widens as
                    // the tail goes on.
                    const double wobble = 0.0015 * std::sin (twoPi * vib * t);
                    ch[(size_t) i] += (float) (amp * std::exp (-t / tau) * std::sin (twoPi * f * t * (1.0 + wobble) + phase)
                                               * smoothStep (t / 0.02));
                }
            }
        }
    }
    // A faint room glues the partials.
    auto shape = roomFor ("Medium", "Warm", 1.2);
    renderRoom (s, shape, rng, 0.6);
    fadeOut (s, 0.3);
    return s;
}

// Shimmering bands of noise whose pitch climbs through the tail.
Stereo risingLight (Rng& rng)
{
    const double total = 5.0;
    Stereo s (clampLength (total));
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = c == 0 ? s.l : s.r;
        Rng noise (rng.next());
        Svf bands[3];
        // The right side climbs 4 % faster, so the two pitches drift apart on the way up.
        const double rate = c == 0 ? 1.0 : 1.04;
        for (int i = 0; i < s.size(); ++i)
        {
            const double t = i / sr;
            // Equal time per octave from 300 to 8000 Hz within 4 s, then held. Halfway, at 2 s, it
            // is about 1549 Hz.
            const double f = 300.0 * std::pow (8000.0 / 300.0, std::min (1.0, t * rate / 4.0));
            const double x = noise.noise();
            double y = 0.0;
            for (int b = 0; b < 3; ++b)
            {
                // Bands at one, two and three times the pitch. The filter's own cap holds the
                // third back once the pitch passes about 2286 Hz, and the others later.
                bands[b].set (f * (b + 1), 12.0);
                y += bands[b].band (x) / (b + 1);
            }
            const double env = smoothStep (t / 0.3) * std::exp (-6.907755 * t / total);
            ch[(size_t) i] += (float) (y * env);
        }
    }
    fadeOut (s, 0.3);
    return s;
}

// A spring's dispersive "pew": falling chirps that return every round trip, each more smeared.
Stereo laserSpring (Rng& rng)
{
    const double total = 2.5;
    Stereo s (clampLength (total));
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = c == 0 ? s.l : s.r;
        const double trip = c == 0 ? 0.047 : 0.061;
        double len = 0.03, level = 1.0, t0 = 0.003 + 0.002 * c;
        // The time moves on by a whole trip in each round, so the loop ends; chirps that run past
        // the buffer are cut by the inner condition.
        while (t0 < total)
        {
            const double f0 = 6000.0, f1 = 150.0;
            const double ratio = f1 / f0, lnr = std::log (ratio);
            const int a = samples (t0), n = samples (len);
            const double phase0 = twoPi * rng.uniform();
            for (int k = 0; k < n && a + k < s.size(); ++k)
            {
                const double t = k / sr;
                // The running sum of a frequency that falls exponentially from 6000 to 150 Hz.
                // Putting the momentary frequency straight into the sine instead would bend the
                // pitch curve.
                const double phase = twoPi * f0 * len / lnr * (std::pow (ratio, t / len) - 1.0);
                // Half a sine wave, so a chirp starts and ends near zero despite its random phase.
                const double win = std::sin (std::numbers::pi * k / n);
                ch[(size_t) (a + k)] += (float) (level * win * std::sin (phase + phase0));
            }
            t0 += trip;
            // Longer and quieter with each trip. On the left the fifth chirp lasts 47.2 ms, more
            // than the 47 ms trip, and from there on they overlap.
            len *= 1.12;
            level *= 0.86;
        }
    }
    auto shape = roomFor ("Small", "Bright", 1.0);
    renderRoom (s, shape, rng, 0.3);
    fadeOut (s, 0.2);
    return s;
}

// Sixteenth notes at 120 bpm, accented, alternating sides, fading over three seconds.
Stereo pulseGrid (Rng& rng)
{
    Stereo s (clampLength (3.0));
    // One bar half of eight sixteenths; a zero is a rest.
    const double accents[] { 1.0, 0.0, 0.45, 0.0, 0.8, 0.0, 0.45, 0.3 };
    const double step = 0.125;
    int emitted = 0;
    for (int k = 0; k * step < 2.9; ++k)
    {
        // The fade counts rests too, so it follows time and not the number of pulses. The last
        // step, 23, has fallen to about 0.09.
        const double a = accents[k % 8] * std::pow (0.9, k);
        // Leaving before emitted is raised keeps the sides alternating between pulses that sound.
        if (a <= 0.0)
            continue;
        // Pulses alternate sides; the other side hears a later, fainter echo of each.
        auto& near = emitted % 2 == 0 ? s.l : s.r;
        auto& far = emitted % 2 == 0 ? s.r : s.l;
        ++emitted;
        Svf bp;
        // A new filter for each pulse, so no ringing carries over. Steps on the beat are an octave
        // lower than those between.
        bp.set (k % 4 == 0 ? 1200.0 : 2400.0, 4.0);
        const int at = samples (k * step), n = samples (0.006);
        for (int i = 0; i < samples (0.03) && at + i < s.size(); ++i)
        {
            // 6 ms of falling noise excite the filter; after that it gets zeros and rings on to 30
            // ms.
            const double x = i < n ? rng.noise() * (1.0 - (double) i / n) : 0.0;
            const double y = bp.band (x) * a;
            near[(size_t) (at + i)] += (float) y;
            if (at + i + samples (0.009) < s.size())
                far[(size_t) (at + i + samples (0.009))] += (float) (0.3 * y);
        }
    }
    return s;
}

// Starts dark and narrow, opens up bright and wide.
Stereo opening (Rng& rng)
{
    const double total = 4.5;
    Stereo s (clampLength (total));
    Rng noise (rng.next());
    // Mid and side need separate filter pairs, since they filter different noise and each filter
    // remembers its past.
    OnePole m1, m2, s1, s2;
    for (int i = 0; i < s.size(); ++i)
    {
        const double t = i / sr;
        const double open = std::min (1.0, t / 2.5);
        // Opens in equal steps per octave and stays at 12000 Hz after 2.5 s; at 1.25 s it is about
        // 1897 Hz.
        const double fc = 300.0 * std::pow (12000.0 / 300.0, open);
        m1.set (fc); m2.set (fc); s1.set (fc); s2.set (fc);
        const double mid = m2.lp (m1.lp (noise.noise()));
        // Scaled by the opening, so the difference between the sides is zero at first and both
        // channels start identical.
        const double side = s2.lp (s1.lp (noise.noise())) * open;
        const double env = smoothStep (t / 0.5) * std::exp (-6.907755 * std::max (0.0, t - 0.5) / (total - 0.5));
        s.l[(size_t) i] = (float) ((mid + side) * env);
        // With the side part subtracted here and added on the left, the two channels summed to
        // mono leave just the mid signal.
        s.r[(size_t) i] = (float) ((mid - side) * env);
    }
    fadeOut (s, 0.3);
    return s;
}

// Shepard bands: octave-spaced noise bands forever falling, a band fading in at the top as one leaves at the bottom.
Stereo endlessFall (Rng& rng)
{
    const double total = 10.0;
    Stereo s (clampLength (total));
    constexpr int numBands = 6;
    const double octaveSeconds = 2.0;
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = c == 0 ? s.l : s.r;
        Rng noise (rng.next());
        Svf bands[numBands];
        const double offset = c == 0 ? 0.0 : 0.15;
        for (int i = 0; i < s.size(); ++i)
        {
            const double t = i / sr;
            const double x = noise.noise();
            double y = 0.0;
            for (int b = 0; b < numBands; ++b)
            {
                double pos = b - t / octaveSeconds + offset; // octaves above 60 Hz
                // Wraps into 0 to 6 octaves. floor also handles negative values: -0.25 becomes
                // 5.75, which moves a band that left the bottom to the top.
                pos -= numBands * std::floor (pos / numBands);
                const double f = 60.0 * std::pow (2.0, pos);
                // A bell centred on the middle of the range. At the wrap it is down to about
                // 0.024, which hides the jump from 60 to 3840 Hz.
                const double w = std::exp (-0.5 * std::pow ((pos - numBands * 0.5) / 1.1, 2.0));
                bands[b].set (f, 10.0);
                y += w * bands[b].band (x);
            }
            // The decay would need 13 s for 60 dB, longer than the 10 s asked for, so the fade
            // below has to bring it to zero.
            const double env = smoothStep (t / 0.2) * std::exp (-6.907755 * t / 13.0);
            ch[(size_t) i] += (float) (y * env);
        }
    }
    fadeOut (s, 0.5);
    return s;
}

// Hundreds of tiny glass pings scattered through the tail.
Stereo glassSwarm (Rng& rng)
{
    const double total = 3.2;
    Stereo s (clampLength (total));
    for (int p = 0; p < 420; ++p)
    {
        // The exponent crowds the pings towards the beginning: a draw of 0.5 gives 0.92 s, not 1.4
        // s.
        const double at = 2.8 * std::pow (rng.uniform(), 1.6);
        // From 2000 to 9000 Hz, spread evenly by octave and not by hertz.
        const double f = 2000.0 * std::pow (4.5, rng.uniform());
        const double tau = rng.range (0.03, 0.15);
        const double amp = rng.range (0.2, 1.0) * std::exp (-at / 1.2);
        const double pan = rng.uniform();
        const double gl = std::cos (pan * std::numbers::pi / 2), gr = std::sin (pan * std::numbers::pi / 2);
        // Five time constants, where a ping has fallen under 1 %; computing further would cost
        // time without being heard.
        const int a = samples (at), n = samples (5.0 * tau);
        for (int k = 0; k < n && a + k < s.size(); ++k)
        {
            const double t = k / sr;
            // The overtone at 2.76 times the pitch is no whole multiple, which sounds like struck
            // glass. It carries both decays and so dies 3.5 times as fast as the main tone.
            const double y = amp * std::exp (-t / tau)
                             * (std::sin (twoPi * f * t) + 0.4 * std::exp (-t / (0.4 * tau)) * std::sin (twoPi * 2.76 * f * t));
            s.l[(size_t) (a + k)] += (float) (gl * y);
            s.r[(size_t) (a + k)] += (float) (gr * y);
        }
    }
    return s;
}

// A long wash that swells and recedes like waves, each side a half wave apart.
Stereo tide (Rng& rng)
{
    const double total = 8.0, period = 1.6;
    Stereo s (clampLength (total));
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = c == 0 ? s.l : s.r;
        Rng noise (rng.next());
        OnePole a, b;
        for (int i = 0; i < s.size(); ++i)
        {
            const double t = i / sr;
            // From 0 to 1 and back in 1.6 s. The left side starts in a trough and the right on a
            // crest.
            const double wave = 0.5 - 0.5 * std::cos (twoPi * t / period + (c == 0 ? 0.0 : std::numbers::pi));
            // Squaring makes the crests shorter than the troughs: halfway up the swell is 0.36. It
            // does not go below 0.15, so the wash stays audible.
            const double swell = 0.15 + 0.85 * wave * wave;
            // The cut-off follows the same wave, so a crest is brighter as well as louder, 5000 Hz
            // against 800 Hz.
            const double fc = 800.0 + 4200.0 * wave;
            a.set (fc);
            b.set (fc);
            const double env = smoothStep (t / 0.15) * std::exp (-6.907755 * t / 9.0);
            ch[(size_t) i] += (float) (b.lp (a.lp (noise.noise())) * swell * env);
        }
    }
    fadeOut (s, 0.4);
    return s;
}

//==============================================================================
bool startsWith (const std::string& s, const char* prefix) { return s.rfind (prefix, 0) == 0; }

// The number before "sec" or "msec" in a name, in seconds.
double secondsIn (const std::string& name)
{
    // Looked for first because "msec" contains "sec": a search for the shorter unit would also
    // match here.
    const auto ms = name.find ("msec");
    const auto end = ms != std::string::npos ? ms : name.find ("sec");
    // Searches back from the unit, so digits elsewhere in the name are ignored. The number has to
    // touch its unit; with a space between them this finds that space and the result is 0. The
    // name must contain a unit.
    auto begin = name.rfind (' ', end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    while (begin < end && ! (std::isdigit ((unsigned char) name[begin]) || name[begin] == '.'))
        ++begin;
    const double v = std::atof (name.substr (begin, end - begin).c_str());
    return ms != std::string::npos ? v / 1000.0 : v;
}

Stereo synthesise (const std::string& name)
{
    // Seeded anew for each name, so a response does not depend on which thread makes it or what
    // was made before.
    Rng rng (nameHash (name));

    for (const char* size : { "XLarge", "Small", "Medium", "Large" })
    {
        // The space after the size makes it a whole word. Indexing is fine even if the name ends
        // there, since that position holds a zero character.
        if (startsWith (name, size) && name[std::strlen (size)] == ' ')
        {
            const auto rest = name.substr (std::strlen (size) + 1);
            const auto tone = rest.substr (0, rest.find (' '));
            // A final " 2" selects the variant. It does not disturb the time, because secondsIn
            // reads backwards from the unit.
            const bool variant = name.size() > 2 && name.compare (name.size() - 2, 2, " 2") == 0;
            return room (size, tone, secondsIn (name), rng, variant);
        }
    }

    if (startsWith (name, "Slow Gate"))           return gate (secondsIn (name), true, rng);
    if (startsWith (name, "Fast Gate"))           return gate (secondsIn (name), false, rng);
    // Has to stand before the plain "Reverse " test, which would match these names too.
    if (startsWith (name, "Reverse Regen"))       return reverseRegen (secondsIn (name), rng);
    if (startsWith (name, "Reverse "))            return reverse (secondsIn (name), rng);
    if (startsWith (name, "Bloom1"))              return bloom (secondsIn (name), false, rng);
    if (startsWith (name, "Bloom2"))              return bloom (secondsIn (name), true, rng);
    if (startsWith (name, "Regenerated Delay"))   return regeneratedDelay (secondsIn (name), rng);
    if (name == "2 Tap Ambient")                  return twoTapAmbient (rng);
    if (name == "3 Tap Pan")                      return threeTapPan (rng);
    // Compared as a whole, so that it does not swallow the longer name in the next line.
    if (name == "Multitap")                       return multitap (false, rng);
    if (name == "Multitap Reverse Pan")           return multitap (true, rng);
    if (name == "Thickener Frozen Flange")        return thickenerFrozenFlange();
    if (name == "Stereo Generation")              return stereoGeneration (false, rng);
    if (name == "Stereo Generation Wide")         return stereoGeneration (true, rng);
    if (name == "Chord Tail")                     return chordTail (rng);
    if (name == "Rising Light")                   return risingLight (rng);
    if (name == "Laser Spring")                   return laserSpring (rng);
    if (name == "Pulse Grid")                     return pulseGrid (rng);
    if (name == "Opening")                        return opening (rng);
    if (name == "Endless Fall")                   return endlessFall (rng);
    if (name == "Glass Swarm")                    return glassSwarm (rng);
    if (name == "Tide")                           return tide (rng);

    std::fprintf (stderr, "no recipe for impulse response \"%s\"\n", name.c_str());
    // Ends the whole program, from whichever worker got here, so a name without a recipe cannot go
    // unnoticed.
    std::exit (1);
}

bool writeFlac (const Stereo& s, const std::string& path)
{
    float peak = 0.0f;
    for (int i = 0; i < s.size(); ++i)
        peak = std::max ({ peak, std::abs (s.l[(size_t) i]), std::abs (s.r[(size_t) i]) });
    // One gain for both sides keeps their balance and puts the peak at 0.89 of full scale, about
    // -1 dB. A recipe's overall level therefore does not matter, only its proportions. A silent
    // response gets 0 instead of a division by zero.
    const double scale = peak > 0.0f ? 0.89 * 32767.0 / peak : 0.0;

    // Left and right alternate, as the interleaved call below expects. The encoder takes 32-bit
    // integers even for 16-bit audio.
    std::vector<FLAC__int32> pcm ((size_t) s.size() * 2);
    for (int i = 0; i < s.size(); ++i)
    {
        pcm[(size_t) i * 2] = (FLAC__int32) std::lround (std::clamp (s.l[(size_t) i] * scale, -32768.0, 32767.0));
        pcm[(size_t) i * 2 + 1] = (FLAC__int32) std::lround (std::clamp (s.r[(size_t) i] * scale, -32768.0, 32767.0));
    }

    auto* enc = FLAC__stream_encoder_new();
    if (enc == nullptr)
        return false;
    // The settings must come before the init call, which opens the file. The chain stops at the
    // first failure, so init does not run with a setting missing.
    bool ok = FLAC__stream_encoder_set_channels (enc, 2)
              && FLAC__stream_encoder_set_bits_per_sample (enc, 16)
              && FLAC__stream_encoder_set_sample_rate (enc, kIrSampleRate)
              && FLAC__stream_encoder_set_compression_level (enc, 8)
              && FLAC__stream_encoder_set_total_samples_estimate (enc, (FLAC__uint64) s.size())
              && FLAC__stream_encoder_init_file (enc, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // The count is samples per side, not the size of the interleaved buffer.
    ok = ok && FLAC__stream_encoder_process_interleaved (enc, pcm.data(), (unsigned) s.size());
    // finish stands on the left so that it runs even after a failure. It writes the last block and
    // completes the header, so its own result counts towards success.
    ok = FLAC__stream_encoder_finish (enc) && ok;
    FLAC__stream_encoder_delete (enc);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const std::filesystem::path folder (argv[1]);
    std::filesystem::create_directories (folder);

    std::atomic<int> next { 0 }, failures { 0 };
    auto work = [&]
    {
        // The atomic increment gives each index to one thread. Free threads fetch the next, so
        // long responses do not hold up the rest.
        for (int i = next++; i < kNumBuiltInIRs; i = next++)
        {
            const auto ir = synthesise (kIrOrder[(size_t) i]);
            char file[32];
            std::snprintf (file, sizeof (file), "ir%02d.flac", i);
            // The length is tested before the write, so a response outside the limits leaves no
            // file. A failure is counted and the loop goes on with the others.
            if (ir.size() < kIrMinLength || ir.size() > kIrMaxLength || ! writeFlac (ir, (folder / file).string()))
            {
                std::fprintf (stderr, "could not write %s\n", file);
                ++failures;
            }
        }
    };

    std::vector<std::thread> threads;
    // The library may report 0 when the number of cores is unknown; the clamp then still starts
    // one thread.
    const unsigned count = std::clamp (std::thread::hardware_concurrency(), 1u, 16u);
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back (work);
    // The workers use the counters and the folder by reference, so they must finish before main
    // reads the failures and returns.
    for (auto& t : threads)
        t.join();

    return failures == 0 ? 0 : 1;
}
