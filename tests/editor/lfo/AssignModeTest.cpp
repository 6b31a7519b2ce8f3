/*
 * Checks which calls on an AssignMode change its number, and that listeners hear of those changes
 * only.
 */
#include <gtest/gtest.h>

#include <vector>

#include "editor/lfo/AssignMode.h"

namespace
{
struct Heard : AssignMode::Listener
{
    void assignModeChanged (int lfo) override { values.push_back (lfo); }
    std::vector<int> values;
};
} // namespace

TEST (AssignMode, ListenersHearEachRealChangeOnce)
{
    AssignMode mode;
    Heard a, b;
    mode.addListener (&a);
    mode.addListener (&b);
    EXPECT_EQ (mode.get(), 0);
    EXPECT_FALSE (mode.isOn());

    mode.set (3);
    mode.set (3);          // no change, nothing heard
    mode.toggle (3);       // its own button again: off
    mode.toggle (5);
    mode.toggle (2);       // another box takes it over
    mode.leave (5);        // not the mode's LFO: stays
    mode.leave (2);
    // The second set (3) and leave (5) change nothing, so seven calls give five entries.
    EXPECT_EQ (a.values, (std::vector<int> { 3, 0, 5, 2, 0 }));
    EXPECT_EQ (b.values, a.values);

    mode.removeListener (&b);
    mode.set (6);
    EXPECT_TRUE (mode.isOn());
    EXPECT_EQ (a.values.back(), 6);
    // Removed before set (6), so it keeps its five entries.
    EXPECT_EQ (b.values.size(), 5u);
    mode.removeListener (&a);
}

TEST (AssignMode, NumbersOutsideTheSixLfosTurnItOff)
{
    AssignMode mode;
    Heard heard;
    mode.addListener (&heard);
    for (const int wrong : { 7, -1, 100 })
    {
        // Turned on again each time, so that each wrong number makes a real change to 0.
        mode.set (4);
        mode.set (wrong);
        EXPECT_EQ (mode.get(), 0) << wrong;
    }
    // Already 0, so it adds no seventh entry.
    mode.set (0);
    EXPECT_EQ (heard.values, (std::vector<int> { 4, 0, 4, 0, 4, 0 }));
    mode.removeListener (&heard);
}
