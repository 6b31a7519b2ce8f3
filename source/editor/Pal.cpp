#include "editor/Pal.h"

namespace Pal
{
void fill (const vantle::ui::Palette& p, bool light)
{
    pal = p;

    bg = p.paper;
    panel = p.panel;
    title = p.title;
    caption = p.caption;
    text = p.label;
    value = p.value;
    textDim = p.textDim;
    ring = p.ring;
    ctl = p.ctl;
    border = p.ctlBorder;
    ctlBorder = p.ctlBorder;
    ctlText = p.ctlText;
    btnText = p.btnText;
    caret = p.caret;
    active = p.active;
    activeText = p.activeText;
    hi = p.hi;
    hiText = p.hiText;
    viz = p.viz;
    // Fixed alpha whatever alpha the key ink has.
    line = p.keyInk.withAlpha ((juce::uint8) (light ? 0x6b : 0x4c));

    // The fourth to sixth LFOs: teal, then the editor's own orange and green.
    accent = { p.accent[0], p.accent[1], p.accent[2], p.teal,
               juce::Colour (light ? 0xffe8532fu : 0xffff8a6bu),
               juce::Colour (light ? 0xff2f8a45u : 0xff6fcf8au) };
    accentText = { p.accentText[0], p.accentText[1], p.accentText[2], accent[3], accent[4], accent[5] };
    arcInk = accent;
    arcInk[2] = p.yellow;
}
} // namespace Pal
