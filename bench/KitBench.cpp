#include <benchmark/benchmark.h>

#include "ui_kit/Riso.h"

// The paper grain each look builds once per process: about four million noise calls.
static void GrainTileBuild (benchmark::State& state)
{
    const bool light = state.range (0) != 0;
    for (auto _ : state)
    {
        auto tile = vantle::ui::riso::buildGrainTile (light);
        benchmark::DoNotOptimize (tile);
    }
    state.SetLabel (light ? "light" : "dark");
}
BENCHMARK (GrainTileBuild)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

// Every outline of every paint goes through the wobbly re-trace.
static void RoughOutlineOfAButton (benchmark::State& state)
{
    juce::Path button;
    button.addRoundedRectangle (0.5f, 0.5f, 79.0f, 19.0f, 1.5f);
    for (auto _ : state)
    {
        auto path = vantle::ui::riso::rough (button);
        benchmark::DoNotOptimize (path);
    }
}
BENCHMARK (RoughOutlineOfAButton)->Unit (benchmark::kMicrosecond);
