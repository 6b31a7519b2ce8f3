#pragma once

#include "FxParams.h"

class WavefolderEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};

class SaturationEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};

class DigitalEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};
