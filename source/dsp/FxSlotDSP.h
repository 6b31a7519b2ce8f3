#pragma once

#include <atomic>

#include "ConvolutionEngine.h"
#include "DelayEffects.h"
#include "DynamicsEffects.h"
#include "FxParams.h"
#include "GranularEffect.h"
#include "ModulationEffects.h"
#include "PitchEffects.h"
#include "ReverbEffect.h"
#include "RhythmicEffects.h"
#include "WaveshapingEffects.h"

// One effect slot. It holds every effect's state side by side, so that changing
// the type never allocates: it only selects which engine runs. The convolution is the
// exception, being megabytes: it is built only while the slot holds that type.
class FxSlotDSP
{
public:
    FxSlotDSP() = default;
    FxSlotDSP (const FxSlotDSP&) = delete;
    FxSlotDSP& operator= (const FxSlotDSP&) = delete;

    // Preparation thread, no audio running. Allocates what is missing; prepares the
    // convolution when the slot holds it and frees it otherwise.
    void prepare (float sampleRate, int maximumBlockSize);

    // Message thread, without the processor lock, around a type change: before it, a slot about to
    // hold the convolution gets its engine (the audio thread leaves the engine of a slot of any
    // other type alone); after it, a slot that no longer holds it frees the engine.
    void prepareConvolutionFor (int newType);
    void releaseConvolutionIfUnused();

    // Under the processor lock or while no audio runs: clears audio history only.
    void reset();

    // Audio thread, under the processor lock; never allocates.
    StereoSample process (float left, float right, float sampleRate, const FxParams& params, double bpm) noexcept;

    int getType() const noexcept { return type.load (std::memory_order_relaxed); }
    // Under the processor lock.
    void setType (int newType) noexcept
    {
        type.store (newType, std::memory_order_relaxed);
        active = newType != fxNone;
    }

    bool active = false;

    WavefolderEffect wavefolder;
    ReverbEffect reverb;
    ChorusEffect chorus;
    SaturationEffect saturation;
    DelayEffect delay;
    DigitalEffect digital;
    DoublerEffect doubler;
    HarmonizerEffect harmonizer;
    StutterEffect stutter;
    PannerEffect panner;
    CompressorEffect compressor;
    SampleDelayEffect sampleDelay;
    FlangerEffect flanger;
    PhaserEffect phaser;
    GranularEffect granular;
    ConvolutionEngine conv;
    EnvelopeEffect envelope;

private:
    std::atomic<int> type { fxNone };
    // A host's prepare and the message thread's type changes may meet: the rate is stored before
    // the wish is read, and the wish before the rate, so one of the two prepares the engine at the new rate.
    std::atomic<float> preparedRate { 0.0f };
    std::atomic<int> preparedBlockSize { 0 };
    std::atomic<bool> convolutionWanted { false };
};

struct Band
{
    float gain = 1.0f;
    FxSlotDSP slots[5];
    float compPower = 0.0f;
    float compGain = 1.0f;
};
