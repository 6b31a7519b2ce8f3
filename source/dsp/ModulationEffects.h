#pragma once

#include "FxParams.h"

class ChorusEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};

class FlangerEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};

class PhaserEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};
