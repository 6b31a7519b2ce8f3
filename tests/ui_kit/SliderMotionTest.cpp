/*
 * Drives SliderMotion by hand and checks the slider's value during a glide, the host's change
 * gesture around it, and the fading hover amount. Knob joins the motion to a real slider and to a
 * parameter that counts gesture begins and ends. The tests call timerCallback themselves, one call
 * per step, so the results depend on step counts and not on elapsed time. ScopedReducedMotion is
 * set up before the motion, because it decides whether a change is animated or jumps.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui_kit/Motion.h"
#include "ui_kit/SliderMotion.h"

using namespace vantle::ui;

namespace
{
// A host parameter that records its change gestures.
struct RecordingParameter : private juce::AudioProcessorParameter::Listener
{
    RecordingParameter() { parameter.addListener (this); }
    // The listener goes before the parameter member is destroyed, so the parameter never holds a
    // dead listener.
    ~RecordingParameter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioParameterFloat parameter { "gain", "gain", 0.0f, 10.0f, 0.0f };
    int begins = 0, ends = 0;
};

struct Knob
{
    Knob()
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setRange (0.0, 10.0);
        slider.setValue (0.0, juce::dontSendNotification);
        host.setBounds (0, 0, 80, 80);
        slider.setBounds (host.getLocalBounds());
        host.addAndMakeVisible (slider);
        motion.gestureParameter = [this] { return &recorder.parameter; };
    }

    RecordingParameter recorder;
    juce::Component host;
    juce::Slider slider;
    // Members are destroyed in reverse order, so the motion must stay last: its destructor can end
    // an open gesture, which needs the slider and the parameter alive.
    SliderMotion motion { host, slider };
};

// Ease-out cubic after k steps of 16/260, as the glide is defined.
double glideValue (int k, double from, double to)
{
    // 16 steps give 256/260, which leaves a glide from 0 to 10 about 0.00004 short; step 17 would
    // give 272/260 and is cut to 1, landing on the target.
    const double t = std::min (1.0, k * (16.0 / 260.0));
    return from + (to - from) * (1.0 - std::pow (1.0 - t, 3.0));
}
} // namespace

TEST (SliderMotionTest, GlideEasesOutInSeventeenStepsInsideOneGesture)
{
    ScopedReducedMotion reduce (false);
    Knob knob;
    knob.motion.glideTo (10.0);
    EXPECT_TRUE (knob.motion.gliding);
    EXPECT_TRUE (knob.motion.isTimerRunning());
    EXPECT_EQ (knob.recorder.begins, 1);

    for (int k = 1; k <= 16; ++k)
    {
        knob.motion.timerCallback();
        EXPECT_NEAR (knob.slider.getValue(), glideValue (k, 0.0, 10.0), 1.0e-4) << "step " << k;
        EXPECT_TRUE (knob.motion.gliding) << "step " << k;
        // Worked out apart from the helper: 1 - (1 - 0.0615)^3 is about 0.1735, so the first step
        // reaches about 1.73 of 10.
        if (k == 1)
        {
            EXPECT_NEAR (knob.slider.getValue(), 1.73, 0.01);
        }
    }
    knob.motion.timerCallback();
    EXPECT_EQ (knob.slider.getValue(), 10.0);
    EXPECT_FALSE (knob.motion.gliding);
    EXPECT_EQ (knob.recorder.begins, 1);
    EXPECT_EQ (knob.recorder.ends, 1);

    // The step that ended the glide counted as motion; the next one finds nothing to do.
    knob.motion.timerCallback();
    EXPECT_FALSE (knob.motion.isTimerRunning());
}

TEST (SliderMotionTest, NewTargetMidGlideKeepsItsGesture)
{
    ScopedReducedMotion reduce (false);
    Knob knob;
    knob.motion.glideTo (10.0);
    for (int k = 0; k < 5; ++k)
        knob.motion.timerCallback();
    const double from = knob.slider.getValue();
    // Five steps have reached about 6.68. The curve restarts from there at its first step, so the
    // next value is about 5.87, and the gesture already open is not begun again.
    knob.motion.glideTo (2.0);
    EXPECT_EQ (knob.recorder.begins, 1);
    knob.motion.timerCallback();
    EXPECT_NEAR (knob.slider.getValue(), glideValue (1, from, 2.0), 1.0e-4);
}

TEST (SliderMotionTest, DestroyedMidGlideEndsTheGesture)
{
    ScopedReducedMotion reduce (false);
    RecordingParameter recorder;
    juce::Component host;
    juce::Slider slider;
    slider.setRange (0.0, 10.0);
    {
        // The inner block destroys only the motion. One step is far from the end of the glide, so
        // the gesture's end can come only from the destructor.
        SliderMotion motion (host, slider);
        motion.gestureParameter = [&] { return &recorder.parameter; };
        motion.glideTo (10.0);
        motion.timerCallback();
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 0);
    }
    EXPECT_EQ (recorder.ends, 1);
}

TEST (SliderMotionTest, ReducedMotionAndTheCurrentValueJumpWithoutAGesture)
{
    struct Case
    {
        const char* name;
        bool reduced;
        double start, target;
    };
    // The second target is half a millionth away: too close to animate, yet the exact target must
    // still be stored.
    const Case cases[] = { { "reduced motion", true, 0.0, 10.0 }, { "already there", false, 4.0, 4.0000005 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedReducedMotion reduce (c.reduced);
        Knob knob;
        knob.slider.setValue (c.start, juce::dontSendNotification);
        knob.motion.glideTo (c.target);
        EXPECT_EQ (knob.slider.getValue(), c.target);
        EXPECT_FALSE (knob.motion.gliding);
        EXPECT_EQ (knob.recorder.begins, 0);
        EXPECT_EQ (knob.recorder.ends, 0);
    }
}

TEST (SliderMotionTest, HoverAmountFadesInSixStepsOrJumps)
{
    struct Case
    {
        bool reduced;
        int steps;
    };
    // Each step adds 16/90: five steps make 0.889, and the sixth passes 1 and is held there.
    for (const auto& c : { Case { false, 6 }, Case { true, 1 } })
    {
        SCOPED_TRACE (c.reduced ? "reduced" : "animated");
        ScopedReducedMotion reduce (c.reduced);
        Knob knob;
        EXPECT_EQ (SliderMotion::nearOf (knob.slider), 0.0f);

        bool near = true;
        knob.motion.keepNear = [&] { return near; };
        knob.motion.wake();
        // No step has run yet, so wake() itself must have asked keepNear.
        EXPECT_TRUE (knob.motion.isNear);

        int steps = 0;
        while (SliderMotion::nearOf (knob.slider) < 1.0f && steps < 100)
        {
            knob.motion.timerCallback();
            ++steps;
        }
        EXPECT_EQ (steps, c.steps);
        EXPECT_EQ (knob.motion.near, 1.0f);

        near = false;
        knob.motion.timerCallback();
        EXPECT_EQ (SliderMotion::nearOf (knob.slider), c.reduced ? 0.0f : 1.0f - 16.0f / 90.0f);
    }
}
