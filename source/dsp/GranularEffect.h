#pragma once

#include "FxParams.h"

class GranularEffect
{
public:
    void prepare (float) {}
    void reset() {}
    StereoSample process (float left, float right, float, const FxParams&, double) noexcept { return { left, right }; }
};
