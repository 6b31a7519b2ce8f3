/*
 * Checks how Glide turns raw atomic parameters into values that are free of jumps. Each test
 * registers atomics by address, calls reset, changes the raw values and then advances with step,
 * usually 64 samples at a time; lookup gives the glided value for an address. Continuous items
 * approach their target exponentially, while switches change only in the silence between a
 * fade-out and a fade-in that all of them share. With hints on, a changed item has to be woken by
 * its index, and atRest tells when stepping has nothing left to do.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/Glide.h"

using vantle::dsp::Glide;

TEST (Glide, SteppedChangeFadesOutAppliesInSilenceAndFadesIn)
{
    std::atomic<float> mode { 0.0f };
    Glide glide;
    glide.addSwitch (&mode);
    glide.reset (48000.0);

    mode = 1.0f;
    // At 48 kHz a 64-sample step is 0.4444 of the 3 ms fade.
    const float expectedGain[] = { 0.5556f, 0.1111f, 0.0f, 0.4444f, 0.8889f, 1.0f, 1.0f };
    // The fade is 144 samples, so each step moves the gain by 64 / 144. The third step clamps at
    // silence but still reports the old value; the new one appears on the fourth, as the fade-in
    // begins.
    const float expectedValue[] = { 0, 0, 0, 1, 1, 1, 1 };
    for (int i = 0; i < 7; ++i)
    {
        glide.step (64);
        EXPECT_NEAR (glide.getFadeGain(), expectedGain[i], 1.0e-4f) << "sub-block " << i;
        EXPECT_EQ (glide.lookup (&mode), expectedValue[i]) << "sub-block " << i;
    }
    EXPECT_EQ (glide.getFadeState(), Glide::FadeState::idle);
}

TEST (Glide, SteppedChangeRevertedBeforeTheCheckCausesNoFade)
{
    std::atomic<float> mode { 2.0f };
    Glide glide;
    glide.addSwitch (&mode);
    glide.reset (48000.0);
    mode = 1.0f;
    // Raw values are compared inside step, so a change undone before the next step is never seen.
    mode = 2.0f;
    glide.step (64);
    EXPECT_EQ (glide.getFadeGain(), 1.0f);
    EXPECT_EQ (glide.getFadeState(), Glide::FadeState::idle);
}

TEST (Glide, ChangeDuringFadeOutTakesTheLatestValue)
{
    std::atomic<float> mode { 0.0f };
    Glide glide;
    glide.addSwitch (&mode);
    glide.reset (48000.0);
    mode = 1.0f;
    glide.step (64);
    mode = 2.0f;
    // These steps finish the fade-out and apply the switch. The value is read at that moment, so
    // the 1 that started the fade never comes through.
    for (int i = 0; i < 3; ++i)
        glide.step (64);
    EXPECT_EQ (glide.lookup (&mode), 2.0f);
}

TEST (Glide, ContinuousFollowsTheTwentyMillisecondTimeConstantAndSnaps)
{
    std::atomic<float> level { 0.0f };
    Glide glide;
    glide.addContinuous (&level);
    glide.reset (48000.0);
    level = 1.0f;

    // 960 samples are 20 ms at 48 kHz: one time constant.
    for (int i = 0; i < 15; ++i)
        glide.step (64);
    EXPECT_NEAR (glide.lookup (&level), 1.0f - std::exp (-1.0f), 1.0e-3f);

    // 2000 steps are about 2.7 s. Exact equality needs the final snap, since an exponential
    // approach alone need not land on the target.
    for (int i = 0; i < 2000; ++i)
        glide.step (64);
    EXPECT_EQ (glide.lookup (&level), 1.0f);
}

TEST (Glide, LookupAndRegistrationRules)
{
    std::atomic<float> a { 0.25f }, b { 3.0f }, unregistered { 7.0f };
    Glide glide;
    glide.addContinuous (&a);
    // Registering the same address twice must not create a second entry.
    glide.addContinuous (&a);
    glide.addSwitch (&b);
    glide.addContinuous (&b);   // already stepped: stays stepped
    glide.addSwitch (&a);       // a switch registration moves it out of the continuous list
    EXPECT_EQ (glide.getContinuous().size(), 0u);
    EXPECT_EQ (glide.getSwitches().size(), 2u);

    unregistered = 8.0f;
    // An address that was never registered gets its current raw value, without smoothing or fade.
    EXPECT_EQ (glide.lookup (&unregistered), 8.0f);

    // A rate of zero cannot give step sizes, so 48000 is used instead.
    glide.reset (0.0);
    EXPECT_EQ (glide.getSampleRate(), 48000.0);
}

TEST (Glide, NonFiniteRawValuesNeverEnterTheGlide)
{
    std::atomic<float> level { 0.5f }, mode { 1.0f };
    Glide glide;
    glide.addContinuous (&level);
    glide.addSwitch (&mode);
    glide.reset (48000.0);

    level = std::numeric_limits<float>::quiet_NaN();
    mode = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 10; ++i)
        glide.step (64);

    EXPECT_EQ (glide.lookup (&level), 0.5f);
    EXPECT_EQ (glide.lookup (&mode), 1.0f);
    // The infinite switch value must not start a fade either, so the gain stays at 1.
    EXPECT_EQ (glide.getFadeGain(), 1.0f);
}

TEST (Glide, AtRestOnlyWhenNothingWokenMovesAndNoFadeRuns)
{
    std::atomic<float> level { 0.5f }, mode { 0.0f };
    const auto settle = [] (Glide& g) {
        // The limit of 2000 steps ends the loop even if the glide never comes to rest; the check
        // that follows then fails.
        for (int i = 0; i < 2000 && ! g.atRest(); ++i)
            g.step (64);
    };

    {
        // Without hints every step must read every item, so nothing may be taken as at rest.
        Glide plain;
        plain.addContinuous (&level);
        plain.reset (48000.0);
        plain.step (64);
        EXPECT_FALSE (plain.atRest());
    }

    Glide glide;
    glide.addContinuous (&level);
    glide.addSwitch (&mode);
    // Hints are switched on and prepared after registration and before the reset.
    glide.useHints (true);
    glide.prepareHints();
    glide.reset (48000.0);
    EXPECT_FALSE (glide.atRest());   // a reset rescans first
    glide.step (64);
    EXPECT_TRUE (glide.atRest());

    // A woken continuous item keeps the glide awake until it has landed on its parameter.
    level = 1.0f;
    glide.wakeContinuous (0);
    EXPECT_FALSE (glide.atRest());
    glide.step (64);
    EXPECT_FALSE (glide.atRest());
    settle (glide);
    EXPECT_TRUE (glide.atRest());
    EXPECT_EQ (glide.lookup (&level), 1.0f);

    // A woken switch keeps it awake through the whole fade, out and in.
    mode = 1.0f;
    // Wake indices count within each list, so the only switch is 0, just like the only continuous
    // item.
    glide.wakeSwitch (0);
    glide.step (64);
    EXPECT_FALSE (glide.atRest());
    EXPECT_EQ (glide.getFadeState(), Glide::FadeState::fadingOut);
    settle (glide);
    EXPECT_TRUE (glide.atRest());
    EXPECT_EQ (glide.getFadeState(), Glide::FadeState::idle);
    EXPECT_EQ (glide.getFadeGain(), 1.0f);
    EXPECT_EQ (glide.lookup (&mode), 1.0f);
}
