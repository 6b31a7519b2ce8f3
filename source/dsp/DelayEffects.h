#pragma once

#include "FxParams.h"

class DelayEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};

class SampleDelayEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};
