#pragma once

#include "FxParams.h"

class DoublerEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};

class HarmonizerEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};
