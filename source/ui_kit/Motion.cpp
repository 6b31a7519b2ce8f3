/*
 * Decides whether animations should run and fades menus in when they may. The answer comes from a
 * forced value, then a recent cached one, then the query; the state is one static object without a
 * lock.
 */
#include "Motion.h"

#include "Platform.h"

namespace vantle::ui
{
namespace
{
struct ReducedMotionState
{
    juce::uint32 checked = 0; // 0: never asked
    bool value = false;
    std::optional<bool> forced;
    std::function<bool()> query;
    std::function<juce::uint32()> clock;
};

ReducedMotionState& state()
{
    static ReducedMotionState s;
    return s;
}
} // namespace

bool Motion::reduced()
{
    auto& s = state();
    if (s.forced.has_value())
        return *s.forced;

    const juce::uint32 now = s.clock ? s.clock() : juce::Time::getMillisecondCounter();
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
    if (s.checked != 0 && now - s.checked <= 3000u)
        return s.value;

    // Zero means never asked, so a clock reading of 0 is stored as 1.
    s.checked = now == 0 ? 1u : now;
    s.value = false;
    s.value = s.query ? s.query() : systemAsksToReduceMotion();
    return s.value;
}

void Motion::fadeInMenu (juce::Component& window)
{
    if (reduced())
        return;

    window.setAlpha (0.0f);
    // The menu may be deleted before the posted call runs; the safe pointer is then null.
    juce::Component::SafePointer<juce::Component> safe (&window);
    juce::MessageManager::callAsync ([safe]
    {
        if (auto* w = safe.getComponent())
            juce::Desktop::getInstance().getAnimator().animateComponent (w, w->getBounds(), 1.0f, 90, false, 1.0, 1.0);
    });
}

void Motion::forceReducedForTesting (std::optional<bool> answer)
{
    state().forced = answer;
}

void Motion::setSystemQueryForTesting (std::function<bool()> query)
{
    state().query = std::move (query);
    state().checked = 0;
}

void Motion::setClockForTesting (std::function<juce::uint32()> clock)
{
    state().clock = std::move (clock);
    state().checked = 0;
}
} // namespace vantle::ui
