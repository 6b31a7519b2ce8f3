/*
 * Draws JUCE's stock widgets in the style of a shared theme. The draw methods read the palette and
 * fonts when JUCE calls them, and leave boxes, menus and tooltips to the riso helpers, so a new
 * palette shows at the next paint. Colours that JUCE looks up by id are copies instead, taken at
 * construction and again whenever refresh is called. The theme is held by reference and has to
 * outlive this object.
 */
#include "ui_kit/KitLookAndFeel.h"

#include "ui_kit/Motion.h"
#include "ui_kit/Riso.h"
#include "ui_kit/TextWidth.h"

namespace vantle::ui
{
// Fills the colour ids at once, so widgets painted before any outside call to refresh already have
// the theme's colours.
KitLookAndFeel::KitLookAndFeel (Theme& t) : theme (t)
{
    refresh();
}

KitLookAndFeel::~KitLookAndFeel() = default;

void KitLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool highlighted, bool down)
{
    const auto& pal = theme.palette;
    const bool on = button.getToggleState();
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    riso::box (g, { 0.0f, 0.0f, w, h }, pal, on, 2.0f);

    // A button that is on keeps its plain box under the mouse. One that is off gets the highlight
    // one pixel inside its edge, at 0x99 of 255 (60%) for hover and 0xe6 (90%) while pressed.
    if ((highlighted || down) && ! on)
    {
        g.setColour (pal.hi.withAlpha ((juce::uint8) (down ? 0xe6 : 0x99)));
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 1.5f);
    }
}

// JUCE measures with this font when it fits a button to its text, so the size has to stay equal to
// the one drawButtonText sets.
juce::Font KitLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return theme.font (13.0f);
}

void KitLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& pal = theme.palette;
    g.setFont (theme.font (13.0f));
    g.setColour (button.getToggleState() ? pal.activeText : pal.ctlText);
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, false);
}

// JUCE has already laid out the title and message in the fonts returned below, so only the
// background and the finished layout are drawn here.
void KitLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& layout)
{
    const auto& pal = theme.palette;
    riso::menuBackground (g, window.getWidth(), window.getHeight(), pal);
    g.setColour (pal.caption);
    layout.draw (g, textArea.toFloat());
}

int KitLookAndFeel::getAlertWindowButtonHeight() { return 24; }
juce::Font KitLookAndFeel::getAlertWindowTitleFont() { return theme.font (15.0f); }
juce::Font KitLookAndFeel::getAlertWindowMessageFont() { return theme.font (13.0f); }
juce::Font KitLookAndFeel::getAlertWindowFont() { return theme.font (13.0f); }

void KitLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor)
{
    riso::textEditorOutline (g, w, h, editor, theme.palette);
}

void KitLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    riso::menuBackground (g, w, h, theme.palette);
}

// The icon and the per-item text colour are ignored, so an item that sets either looks like the
// others.
void KitLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable*, const juce::Colour*)
{
    riso::menuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
                    getPopupMenuFont(), theme.palette, 10);
}

void KitLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                 const juce::String& name)
{
    g.setFont (theme.font (11.0f));
    g.setColour (theme.palette.textDim);
    // Ten pixels are kept free on both sides, and the clamps stop a very narrow area from giving a
    // negative size.
    g.drawText (name, area.getX() + 10, area.getY(), juce::jmax (area.getWidth() - 20, 0), juce::jmax (area.getHeight(), 0),
                juce::Justification::centredLeft, false);
}

juce::Font KitLookAndFeel::getPopupMenuFont()
{
    return theme.font (13.0f);
}

void KitLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    Motion::fadeInMenu (window);
}

// Measures with the same 12-point font that drawTooltip uses; a different size there would no
// longer fit the 14 pixels of spare width.
juce::Rectangle<int> KitLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> mouse,
                                                       juce::Rectangle<int> parent)
{
    const int tw = juce::roundToInt (textWidth (theme.font (12.0f), text));
    const int bw = tw + 14, bh = 20;

    // The tip opens towards the roomier side of the mouse. In a parent 800 wide at x 0, with the
    // mouse at 700 and text 100 wide, x0 is 574 and the 114-wide tip ends at 688, 12 pixels left
    // of the mouse.
    const int x0 = parent.getX() + parent.getWidth() / 2 < mouse.x ? mouse.x - tw - 26 : mouse.x + 14;
    const int y0 = parent.getY() + parent.getHeight() / 2 < mouse.y ? mouse.y - 26 : mouse.y + 16;
    // Pulls the tip back inside the parent. When it is larger than the parent, jmax keeps the
    // upper limit from falling below the lower one, and the tip starts at the parent's edge with
    // its size cut to fit.
    const int x = juce::jlimit (parent.getX(), parent.getX() + juce::jmax (parent.getWidth() - bw, 0), x0);
    const int y = juce::jlimit (parent.getY(), parent.getY() + juce::jmax (parent.getHeight() - bh, 0), y0);
    return { x, y, juce::jmin (bw, parent.getWidth()), juce::jmin (bh, parent.getHeight()) };
}

void KitLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int w, int h)
{
    riso::tooltip (g, text, w, h, theme.font (12.0f), theme.palette, juce::Justification::centred);
}

void KitLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    g.setColour (theme.palette.textDim);
    // Three parallel diagonals that shorten towards the corner: at 16 x 16 they run from (11, 1)
    // to (1, 11), (11, 5) to (5, 11) and (11, 9) to (9, 11).
    for (const float k : { 1.0f, 5.0f, 9.0f })
        g.drawLine ((float) w - 5.0f, k, k, (float) h - 5.0f, 1.0f);
}

// The ids hold copies, so after a palette change they keep the old colours until this runs again.
// A colour set on a component itself still wins over these.
void KitLookAndFeel::refresh()
{
    const auto& p = theme.palette;
    const std::pair<int, juce::Colour> ids[] = {
        { juce::PopupMenu::backgroundColourId, p.ctl },
        { juce::PopupMenu::textColourId, p.ctlText },
        { juce::PopupMenu::headerTextColourId, p.label },
        { juce::PopupMenu::highlightedBackgroundColourId, p.hi },
        { juce::PopupMenu::highlightedTextColourId, p.hiText },
        { juce::AlertWindow::backgroundColourId, p.panel },
        { juce::AlertWindow::textColourId, p.caption },
        { juce::AlertWindow::outlineColourId, p.outline },
        { juce::TextEditor::backgroundColourId, p.ctl },
        { juce::TextEditor::textColourId, p.ctlText },
        { juce::TextEditor::outlineColourId, p.ctlBorder },
        { juce::TextEditor::focusedOutlineColourId, p.active },
        { juce::TextButton::buttonColourId, p.ctl },
        { juce::TextButton::textColourOffId, p.btnText },
        { juce::ComboBox::outlineColourId, p.ctlBorder },
        { juce::TooltipWindow::backgroundColourId, p.ctl },
        { juce::TooltipWindow::textColourId, p.ctlText },
        { juce::TooltipWindow::outlineColourId, p.ctlBorder },
        { juce::ResizableWindow::backgroundColourId, p.paper },
        { juce::DocumentWindow::textColourId, p.caption },
    };
    for (const auto& [id, colour] : ids)
        setColour (id, colour);
}
} // namespace vantle::ui
