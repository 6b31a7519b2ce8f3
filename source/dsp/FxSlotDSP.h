#pragma once

#include <atomic>

#include "BandCompressor.h"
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

// One effect slot. It keeps every effect's state side by side, but only the effect it holds
// owns buffers: they are built before the locked type change and freed after it, so a
// change never allocates on the audio thread and an instance costs what its effects need.
//
// Its edits (prepare, the buffer builds and releases, reset and setType) are made by one thread
// at a time: the processor orders them all on its slot edit lock, which the audio thread never
// takes. The audio thread reads only the type, the active flag and the held effect's state.
class FxSlotDSP
{
public:
    FxSlotDSP() = default;
    FxSlotDSP (const FxSlotDSP&) = delete;
    FxSlotDSP& operator= (const FxSlotDSP&) = delete;

    // No audio running. Sizes the held effect's buffers for the rate (keeping any whose
    // length stays) and frees every other effect's.
    void prepare (float sampleRate, int maximumBlockSize);

    // Without the processor lock, around a type change: before it, the new type's buffers are
    // built at the prepared rate (the audio thread leaves an effect the slot does not hold
    // alone); after it, the buffers of every effect but the held one are freed. Unprepared,
    // nothing is built: prepare does it once the rate is known.
    void prepareBuffersFor (int newType);
    void releaseUnusedBuffers();

    // Under the processor lock, or while the slot is empty or no audio runs: clears audio history only.
    void reset();

    // Audio thread, under the processor lock; never allocates.
    StereoSample process (float left, float right, float sampleRate, const FxParams& params, double bpm) noexcept;
    // The same over the samples of a block whose indices are listed (ascending), in place: each
    // sample comes out as its own process call would give it, without a dispatch per sample.
    void processBlock (float* left, float* right, const int* indices, int count, float sampleRate,
                       const FxParams& params, double bpm) noexcept;
    // Effects drawing from the process-wide random numbers: two of them in one band must take
    // their draws sample by sample, as they would one sample at a time.
    static bool drawsSharedRandom (int fxType) noexcept
    {
        return fxType == fxPanner || fxType == fxFlanger || fxType == fxPhaser;
    }

    int getType() const noexcept { return type.load (std::memory_order_relaxed); }
    // Under the processor lock.
    void setType (int newType) noexcept
    {
        type.store (newType, std::memory_order_relaxed);
        active = newType != fxNone;
    }

    // Whether the effect of a type has what it needs to play; types without buffers always do.
    bool hasBuffersFor (int fxType) const noexcept;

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
    void prepareEffect (int fxType, float sampleRate, int maximumBlockSize);
    void releaseAllBut (int keptType);

    std::atomic<int> type { fxNone };
    float preparedRate = 0.0f;
    int preparedBlockSize = 0;
};

struct Band
{
    float gain = 1.0f;
    FxSlotDSP slots[5];
    BandCompressor compressor;
};
