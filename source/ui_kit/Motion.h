#pragma once

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantle::ui
{
struct Motion
{
    // True when the user asked the system for less motion; the system is asked at most once
    // every 3000 ms.
    static bool reduced();

    // Fades a just-opened popup window in over 90 ms (nothing with reduced motion).
    static void fadeInMenu (juce::Component& window);

    // Test seams. A forced answer bypasses the system and the cache; nullopt lifts it.
    static void forceReducedForTesting (std::optional<bool> answer);
    // Replaces the system query (empty: the real one) and the millisecond counter (empty:
    // juce::Time::getMillisecondCounter); both forget the cached answer.
    static void setSystemQueryForTesting (std::function<bool()> query);
    static void setClockForTesting (std::function<juce::uint32()> clock);
};

// Forces Motion::reduced for the life of a test scope.
struct ScopedReducedMotion
{
    explicit ScopedReducedMotion (bool reduce) { Motion::forceReducedForTesting (reduce); }
    ~ScopedReducedMotion() { Motion::forceReducedForTesting (std::nullopt); }
    JUCE_DECLARE_NON_COPYABLE (ScopedReducedMotion)
};
} // namespace vantle::ui
