#include "ConvolutionEngine.h"

ConvolutionEngine::ConvolutionEngine() = default;

void ConvolutionEngine::prepare (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };
    convolution.prepare (spec);
    prepared = true;
}

void ConvolutionEngine::reset()
{
    convolution.reset();
}
