/*
 * Builds the effect menu and turns its asynchronous result into an effect type for the caller. The
 * real menu and a replacement set by tests receive the same completion function, so both follow
 * the same path to pick.
 */
#include "FxMenu.h"

#include "FxNames.h"
#include "editor/EditorFont.h"
#include "editor/QuibMenuLAF.h"

namespace slots
{
namespace
{
MenuShower& shower()
{
    // Created on first use and kept for the whole run, so a replacement stays in force until it is
    // set to empty.
    static MenuShower s;
    return s;
}
} // namespace

juce::PopupMenu buildFxMenu()
{
    juce::PopupMenu menu;
    for (const auto& item : fxMenuItems)
        menu.addItem (item.itemId, fxName (item.type), true, false);
    menu.setLookAndFeel (&quibMenuLAF());
    return menu;
}

void showFxMenu (juce::Component* target, std::function<void (int)> pick)
{
    auto menu = buildFxMenu();
    const auto options = juce::PopupMenu::Options().withTargetComponent (target).withMaximumNumColumns (1);

    // Owns pick, because the result arrives after showFxMenu has returned.
    auto done = [pick = std::move (pick)] (int result) {
        const int type = fxTypeForMenuResult (result);
        if (type != 0 && pick)
            pick (type);
    };

    if (shower())
        shower() (menu, options, std::move (done));
    else
        menu.showMenuAsync (options, std::move (done));
}

void setMenuShowerForTesting (MenuShower s)
{
    shower() = std::move (s);
}
} // namespace slots
