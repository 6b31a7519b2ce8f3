#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace slots
{
// Every effect, alphabetical, with the item IDs of fxMenuItems.
juce::PopupMenu buildFxMenu();

// Shows the effect menu at the target and later calls pick with the chosen FxType;
// a dismissed menu calls nothing.
void showFxMenu (juce::Component* target, std::function<void (int)> pick);

// Tests answer the menu themselves: the shower gets the menu, its options and the
// function that takes the menu's result (0 for a dismissal). Empty restores the real menu.
using MenuShower = std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)>;
void setMenuShowerForTesting (MenuShower);
} // namespace slots
