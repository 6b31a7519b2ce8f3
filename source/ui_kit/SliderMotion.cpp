/*
 * Runs two animations from one 16 ms timer: a hover fade held in near, and a glide that moves the
 * slider to a target value. wake starts the timer, each tick advances both and publishes near as a
 * slider property, and the timer stops itself once neither has work left. A glide is wrapped in
 * one parameter change gesture, opened in glideTo and closed in endGlide.
 */
#include "SliderMotion.h"

#include "Motion.h"

namespace vantle::ui
{
namespace
{
// A full fade takes six ticks: five steps reach about 0.89, and the sixth snaps to 1.
constexpr float nearStep = 16.0f / 90.0f;
// About 0.0615 of the way per tick, so a glide ends on its 17th tick.
constexpr float glideStep = 16.0f / 260.0f;

bool enabledWithParents (const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isEnabled())
            return false;
    return true;
}
} // namespace

SliderMotion::SliderMotion (juce::Component& h, juce::Slider& s) : host (&h), slider (&s) {}

SliderMotion::~SliderMotion()
{
    stopTimer();
    if (gliding)
        endGlide();
}

void SliderMotion::updateNear()
{
    isNear = host->isMouseOver (true) || slider->isMouseButtonDown() || (keepNear && keepNear());
}

void SliderMotion::wake()
{
    updateNear();
    if (getTimerInterval() <= 0)
        startTimer (16);
}

void SliderMotion::endGlide()
{
    gliding = false;
    if (glideParameter != nullptr)
        glideParameter->endChangeGesture();
    glideParameter = nullptr;
}

void SliderMotion::glideTo (double target)
{
    if (Motion::reduced() || std::abs (slider->getValue() - target) < 0.000001)
    {
        if (gliding)
            endGlide();
        slider->setValue (target, juce::sendNotificationSync);
        return;
    }

    // A new target during a glide keeps the gesture already open, so begin and end calls stay
    // paired.
    if (! gliding)
    {
        glideParameter = gestureParameter ? gestureParameter() : nullptr;
        if (glideParameter != nullptr)
            glideParameter->beginChangeGesture();
    }

    gliding = true;
    glideFrom = slider->getValue();
    glideTarget = target;
    glideProgress = 0.0f;
    wake();
}

void SliderMotion::timerCallback()
{
    updateNear();

    // Grabbing the slider ends the glide, so the timer does not pull the value away from the
    // user's drag.
    if (gliding && slider->isMouseButtonDown() && enabledWithParents (*slider))
        endGlide();

    bool animating = false;
    const float target = isNear ? 1.0f : 0.0f;
    if (Motion::reduced() || std::abs (target - near) <= nearStep)
    {
        near = target;
    }
    else
    {
        near += target > near ? nearStep : -nearStep;
        animating = true;
    }

    if (gliding)
    {
        glideProgress += glideStep;
        double value = glideTarget;
        if (glideProgress < 1.0f)
        {
            const double t = juce::jlimit (0.0f, 1.0f, glideProgress);
            const double u = 1.0 - t;
            // Cubic ease-out: halfway through, u is 0.5 and the value has covered 1 - 0.125 =
            // 0.875 of the distance.
            value = glideFrom + (glideTarget - glideFrom) * (1.0 - u * u * u);
        }
        slider->setValue (value, juce::sendNotificationSync);
        if (glideProgress >= 1.0f)
            endGlide();
        animating = true;
    }

    slider->getProperties().set ("near", (double) near);
    host->repaint();

    if (! animating && ! gliding)
        stopTimer();
}

// A slider that no animator has ticked yet has no such property and reads as 0.
float SliderMotion::nearOf (juce::Slider& s)
{
    const auto* v = s.getProperties().getVarPointer ("near");
    return v != nullptr ? (float) (double) *v : 0.0f;
}
} // namespace vantle::ui
