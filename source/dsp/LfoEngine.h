#pragma once

#include <array>
#include <atomic>
#include <concepts>

#include "Glide.h"
#include "LfoShapes.h"

constexpr int kNumLfos = 6;
constexpr int kNumLfoDivisions = 15;

// Tempo divisions of a synced LFO, longest first, in beats (quarter notes).
inline constexpr double kLfoDivisionBeats[kNumLfoDivisions] = {
    32.0, 16.0, 8.0, 4.0, 2.0, 1.5, 1.0, 0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125
};

inline constexpr const char* kLfoDivisionNames[kNumLfoDivisions] = {
    "8 bars", "4 bars", "2 bars", "1 bar", "1/2", "1/4 d", "1/4", "1/8 d",
    "1/4 t", "1/8", "1/16 d", "1/8 t", "1/16", "1/16 t", "1/32"
};

constexpr float kLfoDefaultShape = 0.0f;
constexpr float kLfoDefaultRate = 0.34f;
constexpr float kLfoDefaultDepth = 0.5f;

// Raw parameter values of the six LFOs; a null pointer is a missing parameter.
struct LfoParamPointers
{
    std::array<const std::atomic<float>*, kNumLfos> lfoShapeParam {};
    std::array<const std::atomic<float>*, kNumLfos> lfoRateParam {};
    std::array<const std::atomic<float>*, kNumLfos> lfoSyncParam {};
    std::array<const std::atomic<float>*, kNumLfos> lfoDepthParam {};
    std::array<const std::atomic<float>*, kNumLfos> lfoUniParam {};
};

// The host transport as the block loop sets it for the current sub-block.
struct LfoTransport
{
    double bpm = 120.0;
    double hostPpq = 0.0;     // position of this sub-block in quarter notes
    bool hostPlaying = false; // false as well when the host gives no position
};

// The six LFOs of the processor, stepped once per sub-block on the audio thread.
class LfoEngine
{
public:
    LfoEngine() noexcept { reset(); }
    LfoEngine (const LfoEngine&) = delete;
    LfoEngine& operator= (const LfoEngine&) = delete;

    // Back to the construction state: phases 0, noise reseeded, outputs 0.
    // Not for prepareToPlay: phases and noise sequences carry across preparations.
    void reset() noexcept;

    // The modulated values of one LFO's continuous parameters.
    struct Reading
    {
        float depth = 0.0f, shape = kLfoDefaultShape, rate = kLfoDefaultRate;
    };

    // Audio thread, once per sub-block. read (i) gives LFO i's modulated values, a missing
    // parameter as the default above; it sees the outputs of the previous sub-block, because
    // lfoOut and lfoDepth are written only after all six LFOs have stepped. Never allocates.
    template <typename ReadLfo>
        requires std::invocable<ReadLfo&, int>
    void stepReading (int numSamples, double sampleRate, ReadLfo&& read, const LfoParamPointers& params,
                      const LfoTransport& transport) noexcept
    {
        Inputs inputs[kNumLfos];

        for (size_t i = 0; i < (size_t) kNumLfos; ++i)
        {
            auto& in = inputs[i];
            const Reading r = read ((int) i);
            in.depth = r.depth;
            in.shape = r.shape;
            in.rate = r.rate;
            in.synced = isOn (params.lfoSyncParam[i]);
            in.unipolar = isOn (params.lfoUniParam[i]);
        }

        advance (inputs, numSamples, sampleRate, transport);
    }

    // The same with mv giving the modulated value of a parameter.
    template <typename ModulatedValue>
        requires std::invocable<ModulatedValue&, const std::atomic<float>*>
    void step (int numSamples, double sampleRate, ModulatedValue&& mv,
               const LfoParamPointers& params, const LfoTransport& transport) noexcept
    {
        stepReading (numSamples, sampleRate, [&] (int i) noexcept {
            const auto at = (size_t) i;
            return Reading { params.lfoDepthParam[at] != nullptr ? (float) mv (params.lfoDepthParam[at]) : 0.0f,
                             params.lfoShapeParam[at] != nullptr ? (float) mv (params.lfoShapeParam[at]) : kLfoDefaultShape,
                             params.lfoRateParam[at] != nullptr ? (float) mv (params.lfoRateParam[at]) : kLfoDefaultRate };
        }, params, transport);
    }

    // Without LFO-on-LFO modulation: the glided (or raw) parameter values.
    void step (int numSamples, double sampleRate, const vantle::dsp::Glide& glide,
               const LfoParamPointers& params, const LfoTransport& transport) noexcept
    {
        step (numSamples, sampleRate, [&glide] (const std::atomic<float>* p) noexcept { return glide.lookup (p); },
              params, transport);
    }

    // The free rate in Hz of a rate value 0..1: 0.02 Hz to 200 Hz.
    static float freeRateHz (float rate) noexcept;
    // The division index 0..14 a synced rate value selects.
    static int syncDivision (float rate) noexcept;

    // Audio thread only.
    std::array<double, kNumLfos> lfoPhase {};
    std::array<qerl::lfo::LfoNoise, kNumLfos> lfoNoise {};
    std::array<float, kNumLfos> lfoOut {};
    std::array<float, kNumLfos> lfoDepth {};

    // Written with release stores on the audio thread, read by the editor.
    std::array<std::atomic<float>, kNumLfos> uiLfoValue {};
    std::array<std::atomic<float>, kNumLfos> uiLfoPhase {};
    std::array<std::atomic<float>, kNumLfos> uiLfoDepth {};

private:
    struct Inputs
    {
        float depth = 0.0f, shape = 0.0f, rate = kLfoDefaultRate;
        bool synced = false, unipolar = false;
    };

    // Switches are read raw: they are not modulated. NaN compares false, so reads as off.
    static bool isOn (const std::atomic<float>* p) noexcept
    {
        return p != nullptr && p->load (std::memory_order_acquire) > 0.5f;
    }

    // The free rate in Hz last worked out for each LFO and the rate value it came from: the
    // value rarely moves, and the power is most of a step's cost.
    std::array<float, kNumLfos> rateSeen {}, rateHzSeen {};

    void advance (const Inputs (&inputs)[kNumLfos], int numSamples, double sampleRate,
                  const LfoTransport& transport) noexcept;
};
