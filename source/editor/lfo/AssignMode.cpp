/*
 * Stores the mode before calling listeners, so get() already agrees inside them.
 */
#include "editor/lfo/AssignMode.h"

void AssignMode::set (int newLfo)
{
    if (newLfo < 1 || newLfo > 6)
        newLfo = 0;
    if (newLfo == lfo)
        return;
    lfo = newLfo;
    listeners.call ([this] (Listener& l) { l.assignModeChanged (lfo); });
}
