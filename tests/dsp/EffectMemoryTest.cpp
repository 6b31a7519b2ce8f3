#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/ChorusEffect.h"
#include "dsp/DelayEffect.h"
#include "dsp/DoublerEffect.h"
#include "dsp/FlangerEffect.h"
#include "dsp/GranularEffect.h"
#include "dsp/HarmonizerEffect.h"
#include "dsp/ReverbEffect.h"
#include "dsp/SampleDelayEffect.h"
#include "dsp/StutterEffect.h"

namespace
{
// Every effect of a slot that owns buffers, as the slot holds them side by side.
struct SlotBuffers
{
    ReverbEffect reverb;
    ChorusEffect chorus;
    DelayEffect delay;
    DoublerEffect doubler;
    HarmonizerEffect harmonizer;
    StutterEffect stutter;
    SampleDelayEffect sampleDelay;
    GranularEffect granular;
    FlangerEffect flanger;

    void prepare (float sampleRate, float windowMs)
    {
        harmonizer.setWindowMs (windowMs);
        reverb.prepare (sampleRate);
        chorus.prepare (sampleRate);
        delay.prepare (sampleRate);
        doubler.prepare (sampleRate);
        harmonizer.prepare (sampleRate);
        stutter.prepare (sampleRate);
        sampleDelay.prepare (sampleRate);
        granular.prepare (sampleRate);
        flanger.prepare (sampleRate);
    }

    // Floats held, counted by capacity: what the rings really occupy.
    size_t floats() const
    {
        const std::vector<const std::vector<float>*> rings {
            &reverb.schroeder.comb[0], &reverb.schroeder.comb[1], &reverb.schroeder.comb[2], &reverb.schroeder.comb[3],
            &reverb.schroeder.allpass[0], &reverb.schroeder.allpass[1], &reverb.schroeder.reverseRing,
            &chorus.ringL, &chorus.ringR, &delay.engine.ringL, &delay.engine.ringR, &doubler.dblRing,
            &harmonizer.harmonizer.ringL, &harmonizer.harmonizer.ringR, &stutter.stutterL.ring, &stutter.stutterR.ring,
            &sampleDelay.engine.ringL, &sampleDelay.engine.ringR, &granular.granularL.ring, &granular.granularR.ring,
            &flanger.flangerL.ring, &flanger.flangerR.ring,
        };

        size_t total = 0;
        for (const auto* ring : rings)
            total += ring->capacity();
        return total;
    }
};
} // namespace

TEST (SlotMemory, BuffersFollowThePreparedRateAndBand)
{
    // Before the rings followed the rate, a slot held 1712468 floats at 44.1 and 48 kHz,
    // 1746260 at 96 kHz and 1813844 at 192 kHz (the band's window aside).
    struct Case { float rate; float windowMs; size_t floats; };
    const Case cases[] {
        { 44100.0f, 80.0f, 651702 },   { 48000.0f, 80.0f, 653652 },
        { 96000.0f, 80.0f, 864212 },   { 192000.0f, 80.0f, 982996 },
        { 48000.0f, 50.0f, 645460 },   { 48000.0f, 30.0f, 641364 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, " << c.windowMs << " ms");
        auto slot = std::make_unique<SlotBuffers>();
        slot->prepare (c.rate, c.windowMs);
        EXPECT_EQ (slot->floats(), c.floats);
        RecordProperty ("bytes", std::to_string (slot->floats() * sizeof (float)));

        // Preparing down from the highest rate gives the memory back.
        auto moved = std::make_unique<SlotBuffers>();
        moved->prepare (192000.0f, c.windowMs);
        moved->prepare (c.rate, c.windowMs);
        EXPECT_EQ (moved->floats(), c.floats);
    }
}
