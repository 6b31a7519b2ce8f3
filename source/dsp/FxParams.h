#pragma once

#include <array>
#include <atomic>

// The effect kind of a slot. Values are stored in the state document, so they never change.
enum FxType : int
{
    fxNone = 0,
    fxWavefolder = 1,
    fxReverb = 2,
    fxChorus = 3,
    fxSaturation = 4,
    fxDelay = 5,
    fxDigital = 6,
    fxDoubler = 7,
    fxHarmonizer = 8,
    fxStutter = 9,
    fxPanner = 10,
    fxCompressor = 11,
    fxSampleDelay = 12,
    fxFlanger = 13,
    fxPhaser = 14,
    fxGranular = 15,
    fxConvolution = 16,
    fxEnvelope = 17,
};

constexpr int numFxTypes = 18;

struct HarmParams
{
    float harmInterval = 12.0f;
    int harmMode = 0;
    float harmDetune = 5.0f;
    float harmMix = 5.0f;
};

struct StuParams
{
    int stuPattern = 0;     // pattern number minus one: 0..14 fixed, 15 random
    float stuRate = 5.0f;
    float stuMix = 5.0f;
    bool stuSync = true;
};

struct FlangerParams
{
    float flngRate = 0.0f;
    float flngDepth = 5.0f;
    float flngFeedback = 5.0f;
    float flngMix = 5.0f;
    int flngShape = 0;
    bool flngSync = false;
};

struct PhaserParams
{
    float phsRate = 0.0f;
    float phsDepth = 7.0f;
    float phsFeedback = 5.0f;
    float phsMix = 5.0f;
    int phsShape = 0;
    bool phsSync = false;
    bool phsManual = false;
};

struct GranularParams
{
    float granSize = 5.0f;
    float granScatter = 0.0f;
    float granMix = 5.0f;
    float granPitch = 24.0f;
    bool granFreeze = false;
    int granChordMode = 0;
};

// One slot's parameters for one sub-block. Fields marked "knob" arrive unconverted, in knob units.
// A default record holds what the snapshot makes of every parameter at its default (the
// snapshot checks this against the parameter table when it is compiled).
struct FxParams
{
    int type = fxNone;

    float wfGain = 0.0f, wfFold = 0.0f, wfMix = 0.0f;
    float rvMix = 0.0f, rvLen = 0.1f, rvMod = 0.0f;
    int rvMode = 0;
    float chDetune = 0.0f, chMix = 0.0f;
    float satDrive = 0.0f, satMix = 0.0f;
    float dlyTime = 0.0f;   // knob
    float dlyFb = 0.0f, dlyMod = 0.0f, dlyMix = 0.0f;
    bool dlyLoop = false;
    float digRate = 0.0f, digBits = 0.0f, digMix = 0.0f;

    std::array<float, 4> dblGain { 0.0f, 0.0f, 0.0f, 0.0f };   // knob
    std::array<float, 4> dblPan { 5.0f, 5.0f, 5.0f, 5.0f };    // knob
    std::array<float, 4> dblDet { 5.0f, 5.0f, 5.0f, 5.0f };    // knob
    float dblMix = 5.0f;                                      // knob

    HarmParams harm;
    StuParams stu;

    float panRate = 0.0f, panDepth = 5.0f, panSpread = 5.0f, panMix = 5.0f;   // knob
    int panShape = 0;
    bool panSync = false;

    float compThresh = 5.0f, compRatio = 3.0f, compGate = 0.0f, compMakeup = 5.0f;   // knob
    bool compFast = false;

    float sdelayL = 0.0f, sdelayR = 0.0f, sdelayMix = 10.0f;   // knob

    FlangerParams flng;
    PhaserParams phs;
    GranularParams gran;

    float convWidth = 5.0f, convMix = 5.0f;                          // knob
    float envAttack = 0.0f, envSustain = 10.0f, envMix = 0.0f;       // knob
};

struct BandParams
{
    float level = 10.0f;   // knob units, 0..11
    bool mute = false;
    bool solo = false;
    std::array<FxParams, 5> fx {};
};

using ProcessorParams = std::array<BandParams, 3>;

struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

// Whether an engine's buffers are built. The slot's editing thread builds them and then sets
// it, or clears it before freeing them; the audio thread reads it. Release and acquire make
// the buffers' contents visible with the flag, whichever thread reads it.
class BuffersReady
{
public:
    BuffersReady() = default;
    // Engines are copied only where no other thread can see them.
    BuffersReady (const BuffersReady& other) noexcept : state (other) {}
    BuffersReady& operator= (const BuffersReady& other) noexcept { return *this = (bool) other; }

    BuffersReady& operator= (bool ready) noexcept
    {
        state.store (ready, std::memory_order_release);
        return *this;
    }
    operator bool() const noexcept { return state.load (std::memory_order_acquire); }

private:
    std::atomic<bool> state { false };
};
