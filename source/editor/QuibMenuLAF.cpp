/*
 * Gives popup menus the editor's palette, font and fade-in by passing each JUCE callback to the
 * kit's shared menu routines. Colours are read from Pal::pal at paint time, so an open menu
 * follows the palette when it repaints.
 */
#include "editor/QuibMenuLAF.h"

#include "editor/EditorFont.h"
#include "editor/Pal.h"
#include "ui_kit/Motion.h"
#include "ui_kit/Riso.h"

namespace
{
constexpr int kMenuTextInset = 8;
}

QuibMenuLAF& quibMenuLAF()
{
    static QuibMenuLAF instance;
    return instance;
}

void QuibMenuLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    vantle::ui::riso::menuBackground (g, width, height, Pal::pal);
}

void QuibMenuLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour*)
{
    vantle::ui::riso::menuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                shortcutKeyText, mbInterFont (13.0f), Pal::pal, kMenuTextInset);
}

juce::Font QuibMenuLAF::getPopupMenuFont()
{
    // JUCE measures the items with this font, so its height has to match the 13.0f in
    // drawPopupMenuItem.
    return mbInterFont (13.0f);
}

void QuibMenuLAF::preparePopupMenuWindow (juce::Component& window)
{
    vantle::ui::Motion::fadeInMenu (window);
}
