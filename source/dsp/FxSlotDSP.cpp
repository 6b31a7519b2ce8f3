#include "FxSlotDSP.h"

void FxSlotDSP::prepare (float sampleRate, int maximumBlockSize)
{
    reverb.prepare (sampleRate);
    chorus.prepare (sampleRate);
    delay.prepare (sampleRate);
    doubler.prepare (sampleRate);
    harmonizer.prepare (sampleRate);
    stutter.prepare (sampleRate);
    sampleDelay.prepare (sampleRate);
    granular.prepare (sampleRate);
    flanger.prepare (sampleRate);
    wavefolder.prepare (sampleRate);
    saturation.prepare (sampleRate);
    digital.prepare (sampleRate);
    panner.prepare (sampleRate);
    phaser.prepare (sampleRate);
    compressor.prepare (sampleRate);
    envelope.prepare (sampleRate);

    preparedRate = sampleRate;
    preparedBlockSize = maximumBlockSize;
    if (getType() == fxConvolution)
        conv.prepare ((double) sampleRate, maximumBlockSize);
    else
        conv.release();
}

void FxSlotDSP::prepareConvolutionFor (int newType)
{
    // Unprepared slots wait for prepare; a prepared engine is in use or about to be.
    if (newType == fxConvolution && preparedRate > 0.0f && ! conv.isPrepared())
        conv.prepare ((double) preparedRate, preparedBlockSize);
}

void FxSlotDSP::releaseConvolutionIfUnused()
{
    if (getType() != fxConvolution && conv.isPrepared())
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
