/*
 * Owns the convolution engine and forwards prepare, release and the readiness query to it.
 */
#include "ConvolutionEffect.h"

#include "ConvolutionEngine.h"

ConvolutionEffect::ConvolutionEffect() : owned (std::make_unique<ConvolutionEngine>()) {}

// Defined here because unique_ptr needs the complete engine type to delete it.
ConvolutionEffect::~ConvolutionEffect() = default;

void ConvolutionEffect::prepare (float sampleRate, int maximumBlockSize)
{
    owned->prepare ((double) sampleRate, maximumBlockSize);
}

void ConvolutionEffect::release()
{
    if (owned->isPrepared())
        owned->release();
}

bool ConvolutionEffect::isReady() const noexcept { return owned->isPrepared(); }
