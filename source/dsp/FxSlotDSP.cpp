#include "FxSlotDSP.h"

void FxSlotDSP::prepare (float sampleRate, int maximumBlockSize)
{
    preparedRate = sampleRate;
    preparedBlockSize = maximumBlockSize;

    const int held = getType();
    releaseAllBut (held);
    prepareEffect (held, sampleRate, maximumBlockSize);
}

void FxSlotDSP::prepareBuffersFor (int newType)
{
    // Buffers already there may be playing: a slot keeping its type keeps them as they are.
    if (preparedRate > 0.0f && ! hasBuffersFor (newType))
        prepareEffect (newType, preparedRate, preparedBlockSize);
}

void FxSlotDSP::releaseUnusedBuffers()
{
    releaseAllBut (getType());
}

bool FxSlotDSP::hasBuffersFor (int fxType) const noexcept
{
    switch (fxType)
    {
        case fxReverb:      return reverb.isReady();
        case fxChorus:      return chorus.isReady();
        case fxDelay:       return delay.isReady();
        case fxDoubler:     return doubler.isReady();
        case fxHarmonizer:  return harmonizer.isReady();
        case fxStutter:     return stutter.isReady();
        case fxSampleDelay: return sampleDelay.isReady();
        case fxFlanger:     return flanger.isReady();
        case fxGranular:    return granular.isReady();
        case fxConvolution: return conv.isPrepared();
        default:            return true;
    }
}

void FxSlotDSP::prepareEffect (int fxType, float sampleRate, int maximumBlockSize)
{
    switch (fxType)
    {
        case fxReverb:      reverb.prepare (sampleRate); break;
        case fxChorus:      chorus.prepare (sampleRate); break;
        case fxDelay:       delay.prepare (sampleRate); break;
        case fxDoubler:     doubler.prepare (sampleRate); break;
        case fxHarmonizer:  harmonizer.prepare (sampleRate); break;
        case fxStutter:     stutter.prepare (sampleRate); break;
        case fxSampleDelay: sampleDelay.prepare (sampleRate); break;
        case fxFlanger:     flanger.prepare (sampleRate); break;
        case fxGranular:    granular.prepare (sampleRate); break;
        case fxConvolution: conv.prepare ((double) sampleRate, maximumBlockSize); break;
        default:            break;   // nothing held, or an effect without buffers
    }
}

void FxSlotDSP::releaseAllBut (int keptType)
{
    if (keptType != fxReverb) reverb.release();
    if (keptType != fxChorus) chorus.release();
    if (keptType != fxDelay) delay.release();
    if (keptType != fxDoubler) doubler.release();
    if (keptType != fxHarmonizer) harmonizer.release();
    if (keptType != fxStutter) stutter.release();
    if (keptType != fxSampleDelay) sampleDelay.release();
    if (keptType != fxFlanger) flanger.release();
    if (keptType != fxGranular) granular.release();
    if (keptType != fxConvolution && conv.isPrepared())
        conv.release();
}

void FxSlotDSP::reset()
{
    wavefolder.reset();
    reverb.reset();
    chorus.reset();
    saturation.reset();
    delay.reset();
    digital.reset();
    doubler.reset();
    harmonizer.reset();
    stutter.reset();
    panner.reset();
    compressor.reset();
    sampleDelay.reset();
    flanger.reset();
    phaser.reset();
    granular.reset();
    envelope.reset();
}

StereoSample FxSlotDSP::process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept
{
    if (! active)
        return { left, right };

    switch (getType())
    {
        case fxWavefolder:  return wavefolder.process (left, right, sampleRate, p, bpm);
        case fxReverb:      return reverb.process (left, right, sampleRate, p, bpm);
        case fxChorus:      return chorus.process (left, right, sampleRate, p, bpm);
        case fxSaturation:  return saturation.process (left, right, sampleRate, p, bpm);
        case fxDelay:       return delay.process (left, right, sampleRate, p, bpm);
        case fxDigital:     return digital.process (left, right, sampleRate, p, bpm);
        case fxDoubler:     return doubler.process (left, right, sampleRate, p, bpm);
        case fxHarmonizer:  return harmonizer.process (left, right, sampleRate, p, bpm);
        case fxStutter:     return stutter.process (left, right, sampleRate, p, bpm);
        case fxPanner:      return panner.process (left, right, sampleRate, p, bpm);
        case fxCompressor:  return compressor.process (left, right, sampleRate, p, bpm);
        case fxSampleDelay: return sampleDelay.process (left, right, sampleRate, p, bpm);
        case fxFlanger:     return flanger.process (left, right, sampleRate, p, bpm);
        case fxPhaser:      return phaser.process (left, right, sampleRate, p, bpm);
        case fxGranular:    return granular.process (left, right, sampleRate, p, bpm);
        case fxEnvelope:    return envelope.process (left, right, sampleRate, p, bpm);
        case fxConvolution: // runs as a block stage of the processor
        default:            return { left, right };
    }
}

namespace
{
template <typename Effect>
void runOver (Effect& effect, float* left, float* right, const int* indices, int count, float sampleRate,
              const FxParams& p, double bpm) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const int i = indices[j];
        const auto y = effect.process (left[i], right[i], sampleRate, p, bpm);
        left[i] = y.left;
        right[i] = y.right;
    }
}
} // namespace

void FxSlotDSP::processBlock (float* left, float* right, const int* indices, int count, float sampleRate,
                              const FxParams& p, double bpm) noexcept
{
    if (! active)
        return;

    switch (getType())
    {
        case fxWavefolder:  runOver (wavefolder, left, right, indices, count, sampleRate, p, bpm); break;
        case fxReverb:      runOver (reverb, left, right, indices, count, sampleRate, p, bpm); break;
        case fxChorus:      runOver (chorus, left, right, indices, count, sampleRate, p, bpm); break;
        case fxSaturation:  runOver (saturation, left, right, indices, count, sampleRate, p, bpm); break;
        case fxDelay:       runOver (delay, left, right, indices, count, sampleRate, p, bpm); break;
        case fxDigital:     runOver (digital, left, right, indices, count, sampleRate, p, bpm); break;
        case fxDoubler:     runOver (doubler, left, right, indices, count, sampleRate, p, bpm); break;
        case fxHarmonizer:  runOver (harmonizer, left, right, indices, count, sampleRate, p, bpm); break;
        case fxStutter:     runOver (stutter, left, right, indices, count, sampleRate, p, bpm); break;
        case fxPanner:      runOver (panner, left, right, indices, count, sampleRate, p, bpm); break;
        case fxCompressor:  runOver (compressor, left, right, indices, count, sampleRate, p, bpm); break;
        case fxSampleDelay: runOver (sampleDelay, left, right, indices, count, sampleRate, p, bpm); break;
        case fxFlanger:     runOver (flanger, left, right, indices, count, sampleRate, p, bpm); break;
        case fxPhaser:      runOver (phaser, left, right, indices, count, sampleRate, p, bpm); break;
        case fxGranular:    runOver (granular, left, right, indices, count, sampleRate, p, bpm); break;
        case fxEnvelope:    runOver (envelope, left, right, indices, count, sampleRate, p, bpm); break;
        case fxConvolution: // runs as a block stage of the processor
        default:            break;
    }
}
