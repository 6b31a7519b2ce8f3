#pragma once

#include <juce_dsp/juce_dsp.h>

// A slot's convolution: JUCE's convolution plus what the slot knows about the loaded response.
class ConvolutionEngine
{
public:
    ConvolutionEngine();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset();

    juce::dsp::Convolution convolution;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    bool prepared = false;

    int loadedIndex = -1;
    float loadedDecay = -1.0f;
    bool loadedReverse = false;
    juce::String loadedKey;
};
