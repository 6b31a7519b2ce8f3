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

    preparedBlockSize = maximumBlockSize;
    preparedRate = sampleRate;
    if (getType() == fxConvolution || convolutionWanted)
        conv.prepare ((double) sampleRate, maximumBlockSize);
    else
        conv.release();
}

void FxSlotDSP::prepareConvolutionFor (int newType)
{
    if (newType != fxConvolution)
        return;

    // Unprepared slots wait for prepare; a prepared engine is in use or about to be.
    convolutionWanted = true;
    if (const float rate = preparedRate; rate > 0.0f)
        conv.prepareIfUnprepared ((double) rate, preparedBlockSize);
}

void FxSlotDSP::releaseConvolutionIfUnused()
{
    convolutionWanted = false;
    if (getType() != fxConvolution)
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
