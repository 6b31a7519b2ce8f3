#pragma once

#include <memory>

#include "EffectDescription.h"

class ConvolutionEngine;

// The convolution in the catalogue. Its engine needs JUCE and runs as a block stage of the
// processor, so this header only names it: the sample call passes the audio through, and the
// buffer calls (made off the audio thread) reach the engine out of line.
class ConvolutionEffect
{
public:
    // Only "convWidth" and "convMix" reach the sound through the snapshot; the other three
    // choose the response the loader gives the engine.
    static constexpr fx::ParamRow rows[] = {
        fx::integer ("convIR", 0, 127, 0).on (fx::Control::choice),
        fx::knob ("convDecay", 10).onKnob (0, "decay", "how much of the impulse response is used", fx::Format::decay),
        fx::knob ("convWidth", 5).reads (fx::into<&FxParams::convWidth>).onKnob (1, "width", "stereo width"),
        fx::knob ("convMix", 5).reads (fx::into<&FxParams::convMix>).onKnob (2, "mix", fx::tips::mix),
        fx::boolean ("convRev", false).switched().on (fx::Control::toggle),
    };
    static constexpr fx::EffectDescription description { .type = fxConvolution, .name = "convolution", .menuId = 16,
                                                         .rows = rows, .choice = fx::Choice::impulseResponses,
                                                         .choiceTip = "impulse response. yours go in ",
                                                         .toggleText = "reverse",
                                                         .toggleTip = "play the impulse response backwards",
                                                         .load = true, .blockStage = true };

    ConvolutionEffect();
    ~ConvolutionEffect();
    ConvolutionEffect (const ConvolutionEffect&) = delete;
    ConvolutionEffect& operator= (const ConvolutionEffect&) = delete;

    void prepare (float sampleRate, int maximumBlockSize);
    void release();
    bool isReady() const noexcept;
    // The engine keeps its history through a slot's reset, as its block stage expects.
    void reset() noexcept {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }

    ConvolutionEngine& engine() noexcept { return *owned; }

private:
    std::unique_ptr<ConvolutionEngine> owned;
};
